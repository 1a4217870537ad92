#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "platform/FileOps.h"

namespace velvo_platform {

// An exclusive lock on a lock file, held against every other holder of the
// same file: in this process (each FileLock opens the file anew) and in any
// other (flock on POSIX, LockFileEx on Windows). The system drops it when
// the holder's process ends, however it ends. Move-only; the destructor
// releases the lock and closes the file, leaving the file in place.
//
// Thread safety: one object belongs to one thread at a time; distinct
// objects may be used from any threads at once. Nothing throws.
class FileLock {
 public:
  enum class Wait { UntilFree, NotAtAll };

  // Opens `path`, creating an empty file when none is there (never
  // through a symbolic link, never blocking on a pipe), and takes its
  // lock: waiting for the current holder, or giving up at once when there
  // is one. A lock file removed by removeLockFile while this call waited is
  // opened afresh, a bounded number of times, so the lock held in the end
  // is the one on the file at `path`. Check held().
  FileLock(const std::wstring& path, Wait wait);
  FileLock() = default;
  FileLock(FileLock&& other) noexcept
      : handle(std::exchange(other.handle, kNone)), failure(other.failure) {}
  FileLock& operator=(FileLock&& other) noexcept {
    if (this != &other) {
      release();
      handle = std::exchange(other.handle, kNone);
      failure = other.failure;
    }
    return *this;
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock() { release(); }

  bool held() const { return handle != kNone; }
  // Why the lock is not held: AccessDenied when another holder has it (only
  // with Wait::NotAtAll), NotAFile when a link, a folder, a pipe or a device
  // stands at the path (removeStrayLockEntry clears it), Other when the
  // file kept being replaced under it, or the error of opening the file.
  FileError error() const { return failure; }

 private:
  // Releases the lock and closes the file, if held; one file per platform.
  void release();

  static constexpr std::intptr_t kNone = -1;
  std::intptr_t handle = kNone;  // a file descriptor or a HANDLE; kNone when not held
  FileError failure = FileError::None;
};

// Removes the lock file at `path` when no FileLock of any process holds it
// (on Windows: has it open at all); a link or a folder at the path is left
// alone. None when removed, AccessDenied when it is in use, NotFound when
// there is none. A FileLock waiting on the removed file takes a fresh one.
FileError removeLockFile(const std::wstring& path);

// Removes what stands at the lock path `path` when it is not a regular file
// and so can never be a lock that someone holds: a symbolic link (never
// what it points to), an empty folder, a pipe or a device node (on
// Windows: a reparse point or an empty folder). None when removed,
// NotFound when nothing is there, AccessDenied when a regular file is there
// (a lock file: removeLockFile's) or the entry cannot be removed (a folder
// with something in it, no permission). Removers of one folder take turns,
// so an entry is removed only while it is still the one looked at.
FileError removeStrayLockEntry(const std::wstring& path);

}  // namespace velvo_platform
