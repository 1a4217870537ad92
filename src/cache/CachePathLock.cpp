#include "cache/CachePathLock.h"

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include <velvomusic/host/StringConvert.h>

#include "cache/CachePath.h"

namespace velvo_cache {

struct CachePathLock::Entry {
  std::mutex held;  // owned by the holder of this path in this process
  // The thread that holds `held`, so that a try by that same thread is
  // refused instead of locking a mutex it owns.
  std::atomic<std::thread::id> owner{};
};

namespace {

// The entries of the paths that a thread holds or waits for, dropped when
// the last one lets go. Guarded by registryGuard; touched by every thread
// that takes a lock.
struct Registry {
  std::mutex guard;
  std::map<std::string, std::weak_ptr<CachePathLock::Entry>> entries;
};

Registry& registry() {
  static Registry* instance = new Registry;  // never destroyed: detached threads may outlive statics
  return *instance;
}

std::shared_ptr<CachePathLock::Entry> entryFor(const std::string& path) {
  Registry& all = registry();
  std::lock_guard<std::mutex> lock(all.guard);
  std::weak_ptr<CachePathLock::Entry>& slot = all.entries[path];
  std::shared_ptr<CachePathLock::Entry> entry = slot.lock();
  if (!entry) {
    entry = std::make_shared<CachePathLock::Entry>();
    slot = entry;
  }
  return entry;
}

void dropIfUnused(const std::string& path) {
  Registry& all = registry();
  std::lock_guard<std::mutex> lock(all.guard);
  const auto found = all.entries.find(path);
  if (found != all.entries.end() && found->second.expired()) all.entries.erase(found);
}

}  // namespace

CachePathLock::CachePathLock(const std::string& path, Mode mode) : path(path), entry(entryFor(path)) {
  if (mode == Mode::Wait) {
    entry->held.lock();
  } else if (entry->owner.load() == std::this_thread::get_id() || !entry->held.try_lock()) {
    entry.reset();
    dropIfUnused(path);
    return;
  }
  entry->owner = std::this_thread::get_id();
  // This process's waiters queue on the mutex; the file lock is taken by
  // one thread at a time and waits only for other processes.
  const std::wstring lockPath = util::stringToWString(lockFilePath(path));
  const auto wait =
      mode == Mode::Wait ? velvo_platform::FileLock::Wait::UntilFree : velvo_platform::FileLock::Wait::NotAtAll;
  file = velvo_platform::FileLock(lockPath, wait);
  if (file.error() == velvo_platform::FileError::NotAFile) {
    // A link, a folder or a pipe where the lock file belongs: no one can
    // hold it, so it goes, and the lock is taken once more.
    velvo_platform::removeStrayLockEntry(lockPath);
    file = velvo_platform::FileLock(lockPath, wait);
    blocked = file.error() == velvo_platform::FileError::NotAFile;
  }
  if (!file.held()) letGo();
}

CachePathLock::~CachePathLock() {
  if (entry) letGo();
}

void CachePathLock::letGo() {
  const bool hadFile = file.held();
  file = velvo_platform::FileLock();
  entry->owner = std::thread::id();
  entry->held.unlock();
  entry.reset();
  dropIfUnused(path);
  // The lock file goes unless another taker has it already; one that opened
  // it and waits takes a fresh one (FileLock).
  if (hadFile) velvo_platform::removeLockFile(util::stringToWString(lockFilePath(path)));
}

}  // namespace velvo_cache
