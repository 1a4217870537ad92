#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include <velvomusic/api/MusicCallbacks.h>

#include "platform/LibraryThreads.h"

namespace velvo_api {

// Hands a download's progress to the host's callable from a thread of its
// own, so the transfer, which holds the guard of its cache path, never
// waits for host code: a host that starts or waits for another download of
// the same track from inside onProgress holds up only this relay, and the
// transfer runs on, lets the guard go, and the other download proceeds.
//
// Threads: report() is called by the transfer (the request's worker
// thread) and never waits for the host; the relay thread calls the host's
// callable, in order, with no lock held; finish() (worker) waits until
// every report was delivered. When no relay thread can start, the reports
// wait and finish() delivers them on the worker itself. Once `stop` is
// raised (a cancel) undelivered reports are dropped; one already being
// delivered runs to its end.
class ProgressRelay {
 public:
  // `onProgress` must not be empty; `stop` must outlive the relay.
  ProgressRelay(std::int64_t id, const DownloadProgressCallback& onProgress,
                const std::atomic<bool>& stop);
  ProgressRelay(const ProgressRelay&) = delete;
  ProgressRelay& operator=(const ProgressRelay&) = delete;
  // finish(), if not called yet.
  ~ProgressRelay();

  // Queues one percentage for delivery.
  void report(int percent);
  // Returns once every queued report was delivered or dropped; later
  // reports are ignored.
  void finish();

 private:
  // Delivers queued reports until the queue is closed and empty.
  void deliverAll();

  const std::int64_t id;
  const DownloadProgressCallback& onProgress;
  const std::atomic<bool>& stop;

  std::mutex guard;  // guards pending and closed; worker and relay thread
  std::condition_variable changed;
  std::deque<int> pending;
  bool closed = false;
  velvo_platform::LibraryThread relay;  // started by the constructor, joined by finish
};

}  // namespace velvo_api
