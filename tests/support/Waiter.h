#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace velvo_test {

// Counts calls made on other threads and lets the test wait for them.
class Waiter {
 public:
  // Notifies under the lock: a test that wakes may destroy the waiter at
  // once, and the notification must not touch it afterwards.
  void arrive() {
    std::lock_guard<std::mutex> lock(mutex);
    ++count;
    changed.notify_all();
  }

  // True once at least `expected` calls have arrived; false after `limit`.
  bool waitFor(int expected, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, limit, [&] { return count >= expected; });
  }

  int arrived() const {
    std::lock_guard<std::mutex> lock(mutex);
    return count;
  }

 private:
  // Guards count; touched by the callers' threads and the test's thread.
  mutable std::mutex mutex;
  std::condition_variable changed;
  int count = 0;
};

}  // namespace velvo_test
