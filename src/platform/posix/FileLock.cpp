#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/posix/FileErrors.h"
#include "platform/posix/WideText.h"

namespace velvo_platform {
namespace {

// How often a taker opens the lock file afresh after finding it removed
// under it, before it gives up: removals of a file that someone waits for
// are rare, so many in a row mean something else keeps replacing it.
constexpr int kReopens = 100;

// How long a remover of stray entries waits for another remover of the
// same folder, in pauses of kFolderPause.
constexpr int kFolderTries = 200;
constexpr auto kFolderPause = std::chrono::milliseconds(5);

int lockWithRetry(int fd, int operation) {
  int result;
  do {
    result = ::flock(fd, operation);
  } while (result != 0 && errno == EINTR);
  return result;
}

// Whether the open file `fd` is still the one at `path`: a remover may have
// unlinked it between our open and our lock.
bool stillAtPath(int fd, const std::string& path) {
  struct stat opened {};
  struct stat named {};
  if (::fstat(fd, &opened) != 0 || ::lstat(path.c_str(), &named) != 0) return false;
  return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// Whether something other than a regular file stands at `path`.
bool strayAt(const std::string& path) {
  struct stat named {};
  return ::lstat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode);
}

// Opens an existing or new lock file. O_NOFOLLOW refuses a link and
// O_NONBLOCK keeps a pipe from holding the open; the file kind is checked
// on the open file.
int openLockFile(const std::string& path, int flags, FileError& failure) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | flags, 0644);
  if (fd < 0) {
    const int error = errno;
    failure = strayAt(path) ? FileError::NotAFile : fromErrno(error);
    return -1;
  }
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    failure = FileError::NotAFile;
    ::close(fd);
    return -1;
  }
  return fd;
}

// The folder of `path` and the entry's name in it.
struct FolderEntry {
  std::string folder;
  std::string name;
};
FolderEntry splitPath(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace

FileLock::FileLock(const std::wstring& path, Wait wait) {
  std::string narrow;
  if (!toUtf8(path, narrow)) {
    failure = FileError::Other;
    return;
  }
  const int operation = LOCK_EX | (wait == Wait::NotAtAll ? LOCK_NB : 0);
  for (int attempt = 0; attempt < kReopens; ++attempt) {
    const int fd = openLockFile(narrow, O_CREAT, failure);
    if (fd < 0) return;
    if (lockWithRetry(fd, operation) != 0) {
      failure = errno == EWOULDBLOCK ? FileError::AccessDenied : fromErrno(errno);
      ::close(fd);
      return;
    }
    if (stillAtPath(fd, narrow)) {
      failure = FileError::None;
      handle = fd;
      return;
    }
    ::close(fd);
  }
  failure = FileError::Other;
}

void FileLock::release() {
  // Closing the only descriptor of the open file drops its flock.
  if (handle != kNone) ::close(static_cast<int>(handle));
  handle = kNone;
}

FileError removeLockFile(const std::wstring& path) {
  std::string narrow;
  if (!toUtf8(path, narrow)) return FileError::Other;
  FileError result = FileError::None;
  const int fd = openLockFile(narrow, 0, result);
  if (fd < 0) return result == FileError::NotAFile ? FileError::AccessDenied : result;
  if (lockWithRetry(fd, LOCK_EX | LOCK_NB) != 0) {
    result = errno == EWOULDBLOCK ? FileError::AccessDenied : fromErrno(errno);
  } else if (!stillAtPath(fd, narrow)) {
    result = FileError::NotFound;  // another remover was first
  } else if (::unlink(narrow.c_str()) != 0) {
    result = fromErrno(errno);
  }
  ::close(fd);
  return result;
}

FileError removeStrayLockEntry(const std::wstring& path) {
  std::string narrow;
  if (!toUtf8(path, narrow)) return FileError::Other;
  const FolderEntry entryPath = splitPath(narrow);
  const std::string& name = entryPath.name;
  const int folderFd = ::open(entryPath.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) return fromErrno(errno);
  // Removers take the folder's lock in turn: a stray entry looked at under
  // it cannot be removed by another remover and replaced by a new lock
  // file (which only an empty path lets a taker create) before it goes.
  int tries = 0;
  while (lockWithRetry(folderFd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK || ++tries >= kFolderTries) {
      ::close(folderFd);
      return FileError::AccessDenied;
    }
    std::this_thread::sleep_for(kFolderPause);
  }
  FileError result = FileError::None;
  struct stat entry {};
  if (::fstatat(folderFd, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
    result = fromErrno(errno);
  } else if (S_ISREG(entry.st_mode)) {
    result = FileError::AccessDenied;
  } else if (::unlinkat(folderFd, name.c_str(), S_ISDIR(entry.st_mode) ? AT_REMOVEDIR : 0) != 0) {
    result = errno == EEXIST ? FileError::AccessDenied : fromErrno(errno);
  }
  ::close(folderFd);  // drops the folder's lock
  return result;
}

}  // namespace velvo_platform
