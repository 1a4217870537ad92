#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/LibraryThreads.h"
#include <vector>

// Runs a list of tasks on one worker thread of its own, once per interval
// (1000 ms unless set), from start until stop. The first run comes one interval after
// start; each later run one interval after the previous run ended.
//
// Thread safety: start, stop and the destructor are called by the owner's
// thread; a task may call stop (never start) from the worker thread. What
// the worker uses (its locks, condition variable, task list and running
// flag) lives in a run record shared between the timer and that worker, so
// a timer destroyed right after a task stopped it never frees state under
// the finishing worker. Each start makes a fresh run record: a worker left
// finishing after a self-stop can never pick up the next run's flag. The
// worker is a LibraryThread: a self-stopped one is joined by the library
// once it ends, and the wait before unloading covers it.
class PeriodicTimer {
 public:
  using Task = std::function<void()>;

  PeriodicTimer();
  PeriodicTimer(const PeriodicTimer&) = delete;
  PeriodicTimer& operator=(const PeriodicTimer&) = delete;
  // Stops the timer (waiting for a worker that a stop from another thread
  // ends), then releases the tasks and the thread object.
  ~PeriodicTimer();

  // Starts a worker that runs `task` once per interval; the task list then
  // holds this task alone. Returns false, and never runs `task`, when the
  // timer is running already. Throws std::system_error when the worker
  // thread cannot be created; the timer is then stopped and can be started
  // again.
  bool start(Task task);

  // Ends the worker. From another thread: wakes the worker, which runs its
  // tasks once more and ends, and waits for it. From a task: marks the
  // timer stopped and detaches the worker, which ends once the task
  // returns. Stopping a stopped timer does nothing.
  void stop();

  // Ends the worker without waiting for it: marks the timer stopped, wakes
  // the worker and hands it to the library, which joins it once it ends.
  // The worker may still run its tasks once more (or finish the run it is
  // in), so what they use must outlive the timer. Owner's thread or a task.
  void abandon();

  // True from a successful start until stop.
  bool isRunning() const;

  // Milliseconds between runs, for a running worker from its next wait
  // on, and for every later start. Values below 1 are taken as 1.
  void setInterval(int milliseconds);

 private:
  // Everything one run of the worker touches; shared by the timer and the
  // worker thread of that run.
  struct Run {
    std::atomic<int> interval{1000};
    // Held by the worker for its whole loop, except while it waits.
    std::mutex waitLock;
    // Guards `tasks`: taken by start while it fills the list and by the
    // worker around each run of the tasks.
    std::mutex taskLock;
    std::condition_variable wakeup;
    // Set by start, cleared by stop (owner's thread or worker).
    std::atomic<bool> running{false};
    std::vector<Task> tasks;
  };

  static void workerLoop(std::shared_ptr<Run> run);

  // Milliseconds between runs of every start; 1000 unless set. Guarded by
  // controlLock.
  int interval;
  // Guards `worker` and `current`; touched by the owner's thread (start,
  // stop, destructor) and by the worker thread when a task calls stop.
  // Never held while waiting for the worker.
  mutable std::mutex controlLock;
  // The worker thread of the current or last run; null when none was
  // started or after a join. A detached thread object stays until the next
  // start or the destructor deletes it.
  std::unique_ptr<velvo_platform::LibraryThread> worker;
  // The record of the current or last run; null before the first start.
  std::shared_ptr<Run> current;
};
