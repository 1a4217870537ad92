#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "http/TransferFigures.h"

namespace HttpUtils {

// One gateway call as the loop runs it. Every member is called on the
// loop's thread, never while the loop holds a lock, and must not block.
class LoopTransfer {
 public:
  virtual ~LoopTransfer() = default;
  // "scheme://host:port" of the gateway, to tell whether it was seen
  // speaking HTTP/2.
  virtual const std::string& origin() const = 0;
  // Sets every option of `easy`, a handle at its defaults, for one
  // sending. `fresh`: on a new connection, never a kept one.
  // `waitForMultiplex`: the gateway was seen speaking HTTP/2, so wait for
  // its connection rather than open another. Returns the first option
  // refused, or CURLE_OK.
  virtual CURLcode prepare(CURL* easy, bool fresh, bool waitForMultiplex) = 0;
  // The sending on `easy` ended with `result` (`ran` false: it never
  // started, `result` says why); `figures` are what libcurl measured of it,
  // read from the finished handle (only the code and its words when it
  // never started). True: send it once more, on another handle and a fresh
  // connection (prepare is called again); false: the call is over and the
  // loop destroys the transfer.
  virtual bool finished(CURL* easy, CURLcode result, bool ran, TransferFigures figures) = 0;
  // No easy handle could be made: the loop destroys the transfer next.
  virtual void notStarted() = 0;

  // libcurl's words for the failure of the sending in flight: the loop
  // hands this buffer to each sending's handle (CURLOPT_ERRORBUFFER).
  char errorDetail[CURL_ERROR_SIZE] = {};
};

// The transfers of gateway calls, run on one thread of the library per
// trust (the roots a call's peer is verified against) with one libcurl
// multi handle: every call of one trust shares its connections, which no
// call of another trust ever uses. Over TLS HTTP/2 is offered by ALPN (unless
// turned off), and where the gateway takes it the calls of a burst are
// multiplexed on one connection; where it speaks only HTTP/1.1 each call in
// flight has a connection of its own, and as many as were in flight lately
// stay open for later calls (setFewestKept), each for the idle limit at
// most, so a burst like the last opens none. Connections are never
// more than the process may hold (velvo_platform::connectionBudget): the
// rest of a burst waits for one. A call costs one wake-up of the loop's
// thread at most (calls handed over before its next round share one); an
// idle loop costs nothing, and its thread ends (closing its
// connections) after the idle limit, or at once when closeWhenIdle asks.
//
// Thread safety: every static member may be called from any thread.
class GatewayLoop {
 public:
  // The host's connection limit: its default and bounds.
  static constexpr std::size_t kDefaultKept = 128;
  static constexpr std::size_t kLeastKeptSetting = 1;
  static constexpr std::size_t kMostKeptSetting = 1024;

  // Hands `transfer` to the loop of `trust` (compared only, never
  // followed), starting the loop's thread when it does not run. Throws
  // std::system_error when the thread cannot start, or std::bad_alloc; the
  // transfer is then destroyed unrun.
  static void run(const void* trust, std::unique_ptr<LoopTransfer> transfer);

  // Every loop ends its thread as soon as it has no call left, closing its
  // connections. Calls handed over later start a thread again.
  static void closeWhenIdle();
  // Calls handed over and not yet over, in every loop.
  static std::size_t transfersInFlight();
  // Whether a loop's thread runs now.
  static bool anyThreadRuns();

  // HTTP/2 offered over TLS (the default, where libcurl can speak it);
  // false: HTTP/1.1 alone. Applies to connections opened afterwards.
  static void setHttp2(bool enabled);
  static bool http2();
  // Connections kept open for later calls, per loop: as many as were in
  // flight at once lately (the peak of the last peak window), never fewer
  // than `fewest` (the host's connection limit) nor more than the process
  // may hold. Applied at the loop's next round.
  static void setFewestKept(std::size_t fewest);
  static std::size_t fewestKept();
  // How long a burst's peak holds the kept bound up after the last time
  // that many calls were in flight; 60 s unless a test shortens it.
  static void setPeakWindow(std::chrono::milliseconds window);
  // How long a loop with no call keeps its thread and connections; 60 s
  // unless a test shortens it.
  static void setIdleLimit(std::chrono::milliseconds idle);
  static std::chrono::milliseconds idleLimit();
};

}  // namespace HttpUtils
