#pragma once

#include <memory>
#include <string>

#include "platform/FileLock.h"

namespace velvo_cache {

// Holds the lock of one cache path for as long as it lives, so that two
// downloads of the same track and format never remove each other's files
// or share a temporary file, and so that the cache's own removals leave
// alone a path that a download is working on: the second taker waits until
// the first has let go. It is held against every thread of this process
// and against every other process using the same music directory, through
// the lock file beside the cache file (lockFilePath), taken before the
// first removal and released when the lock goes, and then removed unless
// another taker has it; a process that dies lets go of it (and leaves the
// file, which clearCache removes). Locks of different paths do not wait for each other.
//
// Any thread may take one. A thread must not wait for a path it holds; one
// that only tries (IfFree) is refused.
class CachePathLock {
 public:
  enum class Mode {
    Wait,    // wait until the current holder lets go
    IfFree,  // give up at once when another holder has it
  };

  explicit CachePathLock(const std::string& path, Mode mode = Mode::Wait);
  ~CachePathLock();
  CachePathLock(const CachePathLock&) = delete;
  CachePathLock& operator=(const CachePathLock&) = delete;

  // Whether the lock is held: false when another holder had it (IfFree),
  // the lock file could not be opened or created (the music directory is
  // missing or not writable), or the lock path is unusable.
  bool held() const { return entry != nullptr; }
  // Whether something other than a lock file (a link, a folder, a pipe)
  // stood at the lock path and could not be removed. Such an entry can
  // never be held by anyone, so it is removed before the lock is taken;
  // when that fails the lock is refused at once rather than waited for.
  bool unusable() const { return blocked; }

  struct Entry;

 private:
  void letGo();

  std::string path;
  std::shared_ptr<Entry> entry;   // this process's lock of the path; null when not held
  velvo_platform::FileLock file;  // every process's lock of the path
  bool blocked = false;
};

}  // namespace velvo_cache
