#pragma once

namespace velvo_gateway {

// The requests to stop the gateway: SIGINT, SIGTERM and SIGHUP on POSIX
// systems, Ctrl+C, Ctrl+Break and the console's closing on Windows.
// Construct it before any other thread starts (on POSIX systems it blocks
// those signals in this thread and every thread started later), then one
// thread waits.
class StopSignals {
 public:
  StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Returns once a stop is asked for, or wake() was called.
  void wait();
  // Ends wait() when no signal came (the server ended by itself).
  void wake();
};

}  // namespace velvo_gateway
