#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace velvo_test {

// A gate that other threads (a test server's handler, say) wait on until
// the test opens it. Once open it stays open.
class Latch {
 public:
  // Notifies under the lock, as Waiter does: a woken test may destroy the
  // latch at once.
  void release() {
    std::lock_guard<std::mutex> lock(mutex);
    open = true;
    opened.notify_all();
  }

  // True once the latch is open; false when `limit` passed first.
  bool wait(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex);
    return opened.wait_for(lock, limit, [this] { return open; });
  }

 private:
  // Guards open; touched by the waiting threads and the test's thread.
  std::mutex mutex;
  std::condition_variable opened;
  bool open = false;
};

}  // namespace velvo_test
