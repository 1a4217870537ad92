#pragma once

#include <memory>
#include <string>

namespace velvo_cache {

// Holds the process-wide lock of one cache path for as long as it lives, so
// that two downloads of the same track and format never remove each
// other's files or share a temporary file: the second waits until the
// first has ended. Locks of different paths do not wait for each other.
// Any thread may take one; a thread must not take the same path twice.
class CachePathLock {
 public:
  explicit CachePathLock(const std::string& path);
  ~CachePathLock();
  CachePathLock(const CachePathLock&) = delete;
  CachePathLock& operator=(const CachePathLock&) = delete;

  struct Entry;

 private:
  std::string path;
  std::shared_ptr<Entry> entry;
};

}  // namespace velvo_cache
