/*
 * Queues percentages under a mutex and drains them in deliverAll, normally on the relay's own
 * thread, or inside finish when that thread could not start. Setting closed refuses new reports
 * but lets queued ones drain.
 */
#include "api/ProgressRelay.h"

#include <system_error>

namespace velvo_api {

ProgressRelay::ProgressRelay(std::int64_t id, const DownloadProgressCallback& onProgress,
                             const std::atomic<bool>& stop)
    : id(id), onProgress(onProgress), stop(stop) {
  try {
    // relay is the last member declared, so the mutex, condition and queue exist before the thread
    // uses them.
    relay = velvo_platform::LibraryThread([this] { deliverAll(); });
  } catch (const std::system_error&) {
    // finish() delivers the reports on the worker instead.
  }
}

ProgressRelay::~ProgressRelay() { finish(); }

void ProgressRelay::report(int percent) {
  {
    std::lock_guard<std::mutex> lock(guard);
    if (closed) return;
    pending.push_back(percent);
  }
  changed.notify_one();
}

void ProgressRelay::finish() {
  {
    std::lock_guard<std::mutex> lock(guard);
    // closed alone is not enough to return: a throwing callable sets it too, and the thread must
    // still be joined.
    if (closed && !relay.joinable()) return;
    closed = true;
  }
  changed.notify_one();
  if (relay.joinable()) {
    relay.join();
  } else {
    deliverAll();
  }
}

void ProgressRelay::deliverAll() {
  while (true) {
    int percent = 0;
    {
      std::unique_lock<std::mutex> lock(guard);
      changed.wait(lock, [this] { return closed || !pending.empty(); });
      if (pending.empty()) return;
      percent = pending.front();
      pending.pop_front();
    }
    if (stop.load()) continue;
    try {
      onProgress(id, percent);
    } catch (...) {
      // A host callable that throws hears no more of this download's progress.
      std::lock_guard<std::mutex> lock(guard);
      pending.clear();
      closed = true;
    }
  }
}

}  // namespace velvo_api
