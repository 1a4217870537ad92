#include "platform/LibraryThreads.h"

#include <condition_variable>
#include <list>
#include <mutex>
#include <utility>

#include "platform/ModuleLifetime.h"

namespace velvo_platform {
namespace {

thread_local bool isLibraryThread = false;

// The count and the detached threads. Created on first use and never
// destroyed: a thread still ending while the process exits finds it.
struct Registry {
  std::mutex guard;  // guards everything below; every library thread and its owners
  std::condition_variable changed;
  int live = 0;  // started and not yet joined
  struct Detached {
    std::thread thread;
    std::shared_ptr<bool> returned;  // guarded by `guard`
  };
  std::list<Detached> detached;

  static Registry& get() {
    static Registry* const registry = new Registry();
    return *registry;
  }

  // Takes the detached threads whose bodies returned; `guard` held. The
  // caller joins them unlocked and then lowers `live`.
  std::list<Detached> takeReturned() {
    std::list<Detached> done;
    for (auto it = detached.begin(); it != detached.end();) {
      auto next = std::next(it);
      if (*it->returned) done.splice(done.end(), detached, it);
      it = next;
    }
    return done;
  }

  void joinAll(std::list<Detached>& done) {
    if (done.empty()) return;
    for (Detached& entry : done) entry.thread.join();
    {
      std::lock_guard<std::mutex> lock(guard);
      live -= static_cast<int>(done.size());
    }
    changed.notify_all();
  }

  void reap() {
    std::list<Detached> done;
    {
      std::lock_guard<std::mutex> lock(guard);
      done = takeReturned();
    }
    joinAll(done);
  }
};

}  // namespace

struct LibraryThread::Started {
  std::thread thread;
  // Set when the body has returned; read by the registry once detached.
  std::shared_ptr<bool> returned = std::make_shared<bool>(false);
};

LibraryThread::LibraryThread(std::function<void()> body) {
  Registry& registry = Registry::get();
  // Detached threads that have ended are joined as new ones start, so they
  // never pile up between waits.
  registry.reap();
  keepModuleWhileThreadsRun();
  auto record = std::make_unique<Started>();
  std::shared_ptr<bool> returned = record->returned;
  {
    std::lock_guard<std::mutex> lock(registry.guard);
    ++registry.live;
  }
  try {
    record->thread = std::thread([task = std::move(body), returned]() mutable {
      isLibraryThread = true;
      try {
        task();
      } catch (...) {
        // A last guard: a library thread never takes the host down.
      }
      task = nullptr;
      Registry& shared = Registry::get();
      {
        std::lock_guard<std::mutex> lock(shared.guard);
        *returned = true;
      }
      shared.changed.notify_all();
    });
  } catch (...) {
    {
      std::lock_guard<std::mutex> lock(registry.guard);
      --registry.live;
    }
    registry.changed.notify_all();
    throw;
  }
  started = std::move(record);
}

LibraryThread::LibraryThread() = default;

LibraryThread::LibraryThread(LibraryThread&& other) noexcept = default;

LibraryThread& LibraryThread::operator=(LibraryThread&& other) noexcept {
  if (this != &other) {
    if (joinable()) join();
    started = std::move(other.started);
  }
  return *this;
}

LibraryThread::~LibraryThread() {
  if (joinable()) join();
}

bool LibraryThread::joinable() const { return started && started->thread.joinable(); }

std::thread::id LibraryThread::get_id() const {
  return started ? started->thread.get_id() : std::thread::id();
}

void LibraryThread::join() {
  if (!joinable()) return;
  started->thread.join();
  started.reset();
  Registry& registry = Registry::get();
  {
    std::lock_guard<std::mutex> lock(registry.guard);
    --registry.live;
  }
  registry.changed.notify_all();
}

void LibraryThread::detach() {
  if (!joinable()) return;
  Registry& registry = Registry::get();
  {
    std::lock_guard<std::mutex> lock(registry.guard);
    registry.detached.push_back({std::move(started->thread), started->returned});
  }
  started.reset();
  registry.changed.notify_all();
}

bool onLibraryThread() { return isLibraryThread; }

int libraryThreadCount() {
  Registry& registry = Registry::get();
  std::lock_guard<std::mutex> lock(registry.guard);
  return registry.live;
}

bool waitForLibraryThreads(std::chrono::steady_clock::time_point deadline) {
  Registry& registry = Registry::get();
  while (true) {
    std::list<Registry::Detached> done;
    {
      std::unique_lock<std::mutex> lock(registry.guard);
      done = registry.takeReturned();
      if (done.empty()) {
        if (registry.live == 0) return true;
        if (registry.changed.wait_until(lock, deadline) == std::cv_status::timeout) {
          done = registry.takeReturned();
          if (done.empty()) return registry.live == 0;
        }
      }
    }
    registry.joinAll(done);
  }
}

}  // namespace velvo_platform
