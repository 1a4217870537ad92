/*
 * Puts POSIX and Windows C runtime file calls behind one interface; failures come back as strerror
 * text, and on success `error` is left untouched.
 */
#include "NewFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>

namespace velvo_gateway {

std::FILE* createNewFile(const std::string& path, bool ownerOnly, std::string& error) {
#ifdef _WIN32
  (void)ownerOnly;
  const int descriptor = ::_open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                                 _S_IREAD | _S_IWRITE);
#else
  // O_EXCL makes the existence check and the creation one step, so a taken name fails with EEXIST;
  // the umask may still clear bits of the mode.
  const int descriptor =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, ownerOnly ? 0600 : 0644);
#endif
  if (descriptor < 0) {
    error = std::strerror(errno);
    return nullptr;
  }
#ifdef _WIN32
  std::FILE* file = ::_fdopen(descriptor, "wb");
#else
  std::FILE* file = ::fdopen(descriptor, "w");
#endif
  // No stream owns the descriptor yet, so it must be closed here or it leaks; errno is read first
  // because closing may change it. The empty file stays on disk.
  if (file == nullptr) {
    error = std::strerror(errno);
#ifdef _WIN32
    ::_close(descriptor);
#else
    ::close(descriptor);
#endif
  }
  return file;
}

bool removeFile(const std::string& path, std::string& error) {
#ifdef _WIN32
  const int removed = ::_unlink(path.c_str());
#else
  const int removed = ::unlink(path.c_str());
#endif
  // ENOENT counts as success, so callers can remove a path without first checking that it exists.
  if (removed != 0 && errno != ENOENT) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

long processId() {
#ifdef _WIN32
  return ::_getpid();
#else
  return static_cast<long>(::getpid());
#endif
}

}  // namespace velvo_gateway
