#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/FileErrors.h"
#include "platform/posix/WideText.h"

namespace velvo_platform {
namespace {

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

}  // namespace

FileLock::FileLock(const std::wstring& path, Wait wait) {
  std::string narrow;
  if (!toUtf8(path, narrow)) {
    failure = FileError::Other;
    return;
  }
  const int operation = LOCK_EX | (wait == Wait::NotAtAll ? LOCK_NB : 0);
  while (true) {
    const int fd = ::open(narrow.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
      failure = fromErrno(errno);
      return;
    }
    if (lockWithRetry(fd, operation) != 0) {
      failure = errno == EWOULDBLOCK ? FileError::AccessDenied : fromErrno(errno);
      ::close(fd);
      return;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
      failure = FileError::AccessDenied;  // a folder, a device or a pipe
      ::close(fd);
      return;
    }
    if (stillAtPath(fd, narrow)) {
      handle = fd;
      return;
    }
    ::close(fd);
  }
}

void FileLock::release() {
  // Closing the only descriptor of the open file drops its flock.
  if (handle != kNone) ::close(static_cast<int>(handle));
  handle = kNone;
}

FileError removeLockFile(const std::wstring& path) {
  std::string narrow;
  if (!toUtf8(path, narrow)) return FileError::Other;
  const int fd = ::open(narrow.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ELOOP ? FileError::AccessDenied : fromErrno(errno);
  FileError result = FileError::None;
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    result = FileError::AccessDenied;
  } else if (lockWithRetry(fd, LOCK_EX | LOCK_NB) != 0) {
    result = errno == EWOULDBLOCK ? FileError::AccessDenied : fromErrno(errno);
  } else if (!stillAtPath(fd, narrow)) {
    result = FileError::NotFound;  // another remover was first
  } else if (::unlink(narrow.c_str()) != 0) {
    result = fromErrno(errno);
  }
  ::close(fd);
  return result;
}

}  // namespace velvo_platform
