#include "platform/posix/NotificationDispatch.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace velvo_platform {
namespace {

struct Notification {
  PendingNotification target;
  PlaybackNotifyStatus status;
};

// The queue and its one thread. Created on first use and never destroyed,
// so a notification posted while the process exits still finds it.
class Dispatcher {
 public:
  bool ensureThread() {
    std::lock_guard<std::mutex> lock(queueLock);
    if (started) return true;
    try {
      std::thread(&Dispatcher::run, this).detach();
    } catch (...) {
      return false;
    }
    started = true;
    return true;
  }

  void post(Notification notification) {
    {
      std::lock_guard<std::mutex> lock(queueLock);
      queue.push_back(std::move(notification));
    }
    ready.notify_one();
  }

 private:
  void run() {
    std::unique_lock<std::mutex> lock(queueLock);
    for (;;) {
      ready.wait(lock, [this] { return !queue.empty(); });
      Notification next = std::move(queue.front());
      queue.pop_front();
      lock.unlock();
      try {
        next.target.handler(next.target.window, next.status);
      } catch (...) {
        // The host's exception must not end the notification thread.
      }
      next = Notification();  // the copied callable is released unlocked
      lock.lock();
    }
  }

  // Guards `queue` and `started`; taken by every thread that posts and by
  // the notification thread.
  std::mutex queueLock;
  std::condition_variable ready;
  std::deque<Notification> queue;
  bool started = false;
};

Dispatcher& dispatcher() {
  static Dispatcher* instance = new Dispatcher();
  return *instance;
}

}  // namespace

bool ensureNotificationThread() {
  try {
    return dispatcher().ensureThread();
  } catch (...) {
    return false;
  }
}

void postNotification(PendingNotification pending, PlaybackNotifyStatus status) {
  if (!pending) return;
  try {
    dispatcher().post(Notification{std::move(pending), status});
  } catch (...) {
    // Out of memory: this notification is lost.
  }
}

}  // namespace velvo_platform
