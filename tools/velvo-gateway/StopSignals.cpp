#include "StopSignals.h"

#ifdef _WIN32
#include <windows.h>

#include <condition_variable>
#include <mutex>
#else
#include <signal.h>
#include <unistd.h>
#endif

namespace velvo_gateway {

#ifdef _WIN32
namespace {

// The console's handler runs on a thread of its own: it only sets the flag.
std::mutex stopMutex;
std::condition_variable stopAsked;
bool stopped = false;

void markStopped() {
  {
    const std::lock_guard<std::mutex> lock(stopMutex);
    stopped = true;
  }
  stopAsked.notify_all();
}

BOOL WINAPI onConsoleControl(DWORD) {
  markStopped();
  return TRUE;
}

}  // namespace

StopSignals::StopSignals() { ::SetConsoleCtrlHandler(onConsoleControl, TRUE); }

void StopSignals::wait() {
  std::unique_lock<std::mutex> lock(stopMutex);
  stopAsked.wait(lock, [] { return stopped; });
}

void StopSignals::wake() { markStopped(); }

#else
namespace {

sigset_t stopSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

StopSignals::StopSignals() {
  const sigset_t set = stopSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void StopSignals::wait() {
  const sigset_t set = stopSet();
  int received = 0;
  sigwait(&set, &received);
}

// Every thread blocks the signals, so the one sent to the process goes to
// the waiting thread.
void StopSignals::wake() { ::kill(::getpid(), SIGTERM); }
#endif

}  // namespace velvo_gateway
