#include "platform/WorkerPool.h"

#include <condition_variable>
#include <list>
#include <mutex>
#include <utility>

#include "platform/LibraryThreads.h"

namespace velvo_platform {
namespace {

// Created on first use and never destroyed: a worker still running while
// the process exits finds it.
struct Workers {
  // Guards everything below; touched by every caller of runOnWorker and by
  // every worker.
  std::mutex guard;
  std::condition_variable jobWaiting;
  struct Job {
    std::function<void()> run;
    unsigned long long number;
  };
  std::list<Job> jobs;  // oldest first
  unsigned long long nextNumber = 0;
  std::size_t idle = 0;  // workers waiting in work() for a job
  std::size_t busy = 0;  // workers running a job
  int drains = 0;
  std::chrono::milliseconds idleLimit{std::chrono::seconds(60)};

  static Workers& get() {
    static Workers* const workers = new Workers();
    return *workers;
  }

  // A worker's loop: each job in turn, then waits for another until the
  // idle limit passes (or at once while a drain is open) with none queued.
  void work() {
    std::unique_lock<std::mutex> lock(guard);
    while (true) {
      if (jobs.empty()) {
        if (drains > 0) return;
        ++idle;
        const auto due = std::chrono::steady_clock::now() + idleLimit;
        jobWaiting.wait_until(lock, due, [this, due] {
          return !jobs.empty() || drains > 0 || std::chrono::steady_clock::now() >= due;
        });
        --idle;
        if (jobs.empty()) return;
      }
      std::function<void()> job = std::move(jobs.front().run);
      jobs.pop_front();
      ++busy;
      lock.unlock();
      try {
        job();
      } catch (...) {
        // Jobs let nothing escape; this keeps the worker alive regardless.
      }
      // The job's captures (host callables among them) go unlocked.
      job = nullptr;
      lock.lock();
      --busy;
    }
  }
};

}  // namespace

void runOnWorker(std::function<void()> job) {
  Workers& workers = Workers::get();
  unsigned long long number = 0;
  {
    std::lock_guard<std::mutex> lock(workers.guard);
    number = workers.nextNumber++;
    workers.jobs.push_back({std::move(job), number});
    // Each queued job has an idle worker of its own, or a new worker below.
    if (workers.idle >= workers.jobs.size()) {
      workers.jobWaiting.notify_one();
      return;
    }
  }
  try {
    LibraryThread([&workers] { workers.work(); }).detach();
  } catch (...) {
    // No new worker: unless a worker took the job meanwhile, it is taken
    // back, destroyed unlocked, and the caller hears why.
    std::function<void()> unrun;
    {
      std::lock_guard<std::mutex> lock(workers.guard);
      for (auto it = workers.jobs.begin(); it != workers.jobs.end(); ++it) {
        if (it->number == number) {
          unrun = std::move(it->run);
          workers.jobs.erase(it);
          break;
        }
      }
    }
    if (unrun) throw;
  }
}

void beginWorkerDrain() {
  Workers& workers = Workers::get();
  {
    std::lock_guard<std::mutex> lock(workers.guard);
    ++workers.drains;
  }
  workers.jobWaiting.notify_all();
}

void endWorkerDrain() {
  Workers& workers = Workers::get();
  std::lock_guard<std::mutex> lock(workers.guard);
  if (workers.drains > 0) --workers.drains;
}

void setWorkerIdleLimit(std::chrono::milliseconds idle) {
  Workers& workers = Workers::get();
  {
    std::lock_guard<std::mutex> lock(workers.guard);
    workers.idleLimit = idle;
  }
  workers.jobWaiting.notify_all();
}

std::size_t idleWorkerCount() {
  Workers& workers = Workers::get();
  std::lock_guard<std::mutex> lock(workers.guard);
  return workers.idle;
}

std::size_t busyWorkerCount() {
  Workers& workers = Workers::get();
  std::lock_guard<std::mutex> lock(workers.guard);
  return workers.busy;
}

}  // namespace velvo_platform
