#pragma once

#include <cstddef>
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
};

// Reads the whole regular file at `path` (UTF-8) into `buffer`, which holds
// `capacity` bytes. A file larger than that is TooLarge, also when it grows
// while it is read; on any failure `length` is 0 (bytes already read stay
// in the buffer for the caller to wipe).
SmallFileRead readSmallFile(const std::string& path, char* buffer, std::size_t capacity);

}  // namespace velvo_platform
