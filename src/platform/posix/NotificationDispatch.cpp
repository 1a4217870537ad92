#include "platform/posix/NotificationDispatch.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

#include "platform/LibraryThreads.h"

namespace velvo_platform {
namespace {

struct Notification {
  PendingNotification target;
  PlaybackNotifyStatus status;
};

// The queue and the thread that empties it. The thread is a library thread
// that starts with a post to an empty queue and ends once the queue is
// empty again, so none is left while nothing is owed (waitUntilIdle and the
// unload wait see it while it runs). Created on first use and never
// destroyed, so a notification posted while the process exits still finds it.
class Dispatcher {
 public:
  void post(Notification notification) {
    std::unique_lock<std::mutex> lock(queueLock);
    queue.push_back(std::move(notification));
    if (running) return;
    running = true;
    lock.unlock();
    try {
      LibraryThread([this] { run(); }).detach();
    } catch (...) {
      // No thread: what is queued is dropped, and the next post tries again.
      std::deque<Notification> dropped;
      lock.lock();
      dropped.swap(queue);
      running = false;
      lock.unlock();
    }
  }

 private:
  void run() {
    std::unique_lock<std::mutex> lock(queueLock);
    while (!queue.empty()) {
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
    running = false;
  }

  // Guards `queue` and `running`; taken by every thread that posts and by
  // the notification thread.
  std::mutex queueLock;
  std::deque<Notification> queue;
  // A notification thread runs (it clears this under the lock as it ends).
  bool running = false;
};

Dispatcher& dispatcher() {
  static Dispatcher* instance = new Dispatcher();
  return *instance;
}

}  // namespace

bool ensureNotificationThread() { return true; }

void postNotification(PendingNotification pending, PlaybackNotifyStatus status) {
  if (!pending) return;
  try {
    dispatcher().post(Notification{std::move(pending), status});
  } catch (...) {
    // Out of memory: this notification is lost.
  }
}

}  // namespace velvo_platform
