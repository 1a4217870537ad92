#include "cache/CachePathLock.h"

#include <map>
#include <mutex>

namespace velvo_cache {

struct CachePathLock::Entry {
  std::mutex held;  // owned by the download of this path that runs now
};

namespace {

// The entries of the paths that a download holds or waits for, dropped
// when the last one lets go. Guarded by registryGuard; touched by every
// download thread.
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

CachePathLock::CachePathLock(const std::string& path) : path(path), entry(entryFor(path)) {
  entry->held.lock();
}

CachePathLock::~CachePathLock() {
  entry->held.unlock();
  entry.reset();
  dropIfUnused(path);
}

}  // namespace velvo_cache
