/*
 * Reads a regular file, or just its start, into a caller's buffer and reports failures as error
 * values. Both entry points share one routine: it opens, checks type and size on the descriptor,
 * then reads until the end or a full buffer.
 */
#include "platform/SmallFileRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace velvo_platform {
namespace {

SmallFileError openError(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return SmallFileError::NotFound;
    default: return SmallFileError::NotOpened;
  }
}

// Closes the descriptor on every path.
struct Descriptor {
  explicit Descriptor(int fd) : fd(fd) {}
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int fd;
};

SmallFileRead readFile(const std::string& path, char* buffer, std::size_t capacity, bool startOnly) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a
  // writer. O_NOCTTY: a terminal named here never becomes ours.
  const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.fd < 0) return {openError(errno), 0};
  struct stat status {};
  // Asks the open descriptor, not the path, so the checks and the reads concern the same file even
  // if the path is replaced meanwhile.
  if (::fstat(file.fd, &status) != 0) return {SmallFileError::NotRead, 0};
  if (S_ISDIR(status.st_mode)) return {SmallFileError::Directory, 0};
  if (!S_ISREG(status.st_mode)) return {SmallFileError::NotRegular, 0};
  if (status.st_size < 0) return {SmallFileError::NotRead, 0};
  const auto fileBytes = static_cast<std::uint64_t>(status.st_size);
  // A file of exactly `capacity` bytes passes; a larger one is refused before anything is read.
  if (!startOnly && fileBytes > capacity) return {SmallFileError::TooLarge, 0, fileBytes};
  std::size_t length = 0;
  for (;;) {
    if (length == capacity && startOnly) break;
    if (length == capacity) {
      // Full: one more byte means the file grew past the buffer.
      char probe = 0;
      const ssize_t more = ::read(file.fd, &probe, 1);
      probe = 0;
      if (more < 0 && errno == EINTR) continue;
      if (more != 0) return {more < 0 ? SmallFileError::NotRead : SmallFileError::TooLarge, 0, fileBytes + 1};
      break;
    }
    // `length` is below `capacity` here, so a result of 0 means the end of the file. After a short
    // read of 60 into 100 bytes, the next asks for 40.
    const ssize_t got = ::read(file.fd, buffer + length, capacity - length);
    if (got < 0) {
      if (errno == EINTR) continue;
      return {SmallFileError::NotRead, 0};
    }
    if (got == 0) break;
    length += static_cast<std::size_t>(got);
  }
  // Reading the start of a 50-byte file into 16 bytes gives length 16 and size 50.
  return {SmallFileError::None, length, fileBytes};
}

}  // namespace

SmallFileRead readSmallFile(const std::string& path, char* buffer, std::size_t capacity) {
  return readFile(path, buffer, capacity, false);
}

SmallFileRead readSmallFileStart(const std::string& path, char* buffer, std::size_t capacity) {
  return readFile(path, buffer, capacity, true);
}

}  // namespace velvo_platform
