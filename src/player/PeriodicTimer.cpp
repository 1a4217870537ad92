#include "player/PeriodicTimer.h"

#include <chrono>
#include <utility>

PeriodicTimer::PeriodicTimer() : interval(1000) {}

PeriodicTimer::~PeriodicTimer() {
  stop();
  std::lock_guard<std::mutex> lock(controlLock);
  worker.reset();
  current.reset();
}

bool PeriodicTimer::isRunning() const {
  std::lock_guard<std::mutex> lock(controlLock);
  return current && current->running.load();
}

bool PeriodicTimer::start(Task task) {
  // The run record is filled before the control lock is taken: no lock of
  // a run is ever taken under it.
  auto run = std::make_shared<Run>();
  {
    std::lock_guard<std::mutex> tasksGuard(run->taskLock);
    run->tasks.clear();
  }
  {
    std::lock_guard<std::mutex> tasksGuard(run->taskLock);
    run->tasks.push_back(task);
  }

  std::lock_guard<std::mutex> lock(controlLock);
  if (current && current->running.load()) return false;
  // A thread object left by a stop from inside a task was handed to the
  // library, which joins it; deleting it does not touch that thread.
  worker.reset();
  run->interval = interval;
  run->running = true;
  try {
    worker = std::make_unique<velvo_platform::LibraryThread>([run] { workerLoop(run); });
  } catch (...) {
    // No worker: the timer stays stopped and startable.
    run->running = false;
    worker.reset();
    throw;
  }
  current = std::move(run);
  return true;
}

void PeriodicTimer::setInterval(int milliseconds) {
  std::lock_guard<std::mutex> lock(controlLock);
  interval = milliseconds < 1 ? 1 : milliseconds;
  if (current) current->interval = interval;
}

void PeriodicTimer::workerLoop(std::shared_ptr<Run> run) {
  std::unique_lock<std::mutex> waitGuard(run->waitLock);
  while (run->running.load()) {
    const int milliseconds = run->interval.load();
    if (milliseconds != 0) {
      // No predicate: a signal, a time-out and a spurious wake all go on
      // to run the tasks.
      run->wakeup.wait_for(waitGuard, std::chrono::milliseconds(milliseconds));
    }
    std::lock_guard<std::mutex> tasksGuard(run->taskLock);
    for (Task& task : run->tasks) task();
  }
}

void PeriodicTimer::stop() {
  std::shared_ptr<Run> run;
  std::unique_ptr<velvo_platform::LibraryThread> thread;
  {
    std::lock_guard<std::mutex> lock(controlLock);
    if (!current) return;
    if (!current->running.exchange(false)) return;
    run = current;
    if (worker && worker->get_id() == std::this_thread::get_id()) {
      // Called by a task: the worker ends by itself once the task returns;
      // its run record stays alive through the worker's own reference.
      worker->detach();
      return;
    }
    thread = std::move(worker);
  }
  run->wakeup.notify_all();
  if (thread && thread->joinable()) thread->join();
}

void PeriodicTimer::abandon() {
  std::shared_ptr<Run> run;
  {
    std::lock_guard<std::mutex> lock(controlLock);
    if (!current) return;
    current->running = false;
    run = current;
    if (worker && worker->joinable()) worker->detach();
  }
  run->wakeup.notify_all();
}
