#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace velvo_platform {

// Reading a small file that someone else names (a settings file, a CA
// bundle) without ever waiting: it is opened without blocking (O_NONBLOCK;
// on Windows a handle whose type is checked before any read), must be a
// regular file, and is read into a buffer the caller owns, so the caller
// decides how its bytes are kept and wiped. Safe from any thread; throws
// nothing.

enum class SmallFileError {
  None,        // read whole
  NotFound,    // nothing at the path, or a folder on it is missing
  Directory,   // a folder
  NotRegular,  // a FIFO, a device, a socket: anything but a regular file
  TooLarge,    // more bytes than the buffer holds
  NotOpened,   // permission refused, or any other reason it cannot be opened
  NotRead,     // opened, but a read failed
};

struct SmallFileRead {
  SmallFileError error = SmallFileError::None;
  std::size_t length = 0;  // bytes written to the buffer (0 unless None)
  std::uint64_t fileBytes = 0;  // the file's size when it was opened (a regular file)
};

// Reads the whole regular file at `path` (UTF-8) into `buffer`, which holds
// `capacity` bytes. A file larger than that is TooLarge, also when it grows
// while it is read; on any failure `length` is 0 (bytes already read stay
// in the buffer for the caller to wipe).
SmallFileRead readSmallFile(const std::string& path, char* buffer, std::size_t capacity);

// As readSmallFile, but a file longer than the buffer is no failure: its
// first `capacity` bytes are read (`length`), and `fileBytes` tells how
// many it holds, so a caller reads no more than it needs.
SmallFileRead readSmallFileStart(const std::string& path, char* buffer, std::size_t capacity);

// The whole regular file at `path`, of at most `limit` bytes, into a buffer
// of the file's own size: `bufferFor(size)` is called with that size and
// returns where `size` bytes may go (it may be called again, with the new
// size, when the file changed while it was read). Nothing is written ahead
// of what is read. Errors as readSmallFile's, with TooLarge for a file
// longer than `limit`. `bufferFor` may throw std::bad_alloc, which leaves.
template <typename BufferFor>
SmallFileRead readSmallFileSized(const std::string& path, std::size_t limit, BufferFor bufferFor) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    const SmallFileRead opened = readSmallFileStart(path, nullptr, 0);
    if (opened.error != SmallFileError::None) return opened;
    if (opened.fileBytes > limit) return {SmallFileError::TooLarge, 0, opened.fileBytes};
    const auto size = static_cast<std::size_t>(opened.fileBytes);
    const SmallFileRead read = readSmallFile(path, bufferFor(size), size);
    // TooLarge here: the file grew since its size was read.
    if (read.error != SmallFileError::TooLarge) return read;
  }
  return {SmallFileError::TooLarge, 0, 0};
}

}  // namespace velvo_platform
