/*
 * Reads a small file into a SecretText buffer and turns the platform reader's error code into
 * fixed words. The caller's limit is also the buffer's size, and the result carries either text or
 * an error, not both.
 */
#include "gateway/FileText.h"

#include "platform/SmallFileRead.h"

namespace nimbo_signer {
namespace {

std::string reasonOf(velvo_platform::SmallFileError error, std::size_t limit) {
  using velvo_platform::SmallFileError;
  switch (error) {
    case SmallFileError::None: break;
    case SmallFileError::NotFound: return "no such file";
    case SmallFileError::Directory: return "a directory, not a file";
    case SmallFileError::NotRegular: return "not a regular file";
    case SmallFileError::TooLarge: return "larger than " + std::to_string(limit) + " bytes";
    case SmallFileError::NotOpened: return "cannot be opened";
    case SmallFileError::NotRead: return "cannot be read";
  }
  return {};
}

}  // namespace

FileText readFileText(const std::string& path, std::size_t limit) {
  FileText file;
  // The buffer is sized once, so the bytes never move to a new one.
  file.text = SecretText::zeroed(limit);
  const velvo_platform::SmallFileRead read =
      velvo_platform::readSmallFile(path, file.text.data(), file.text.size());
  if (read.error != velvo_platform::SmallFileError::None) {
    file.text.clear();
    file.error = reasonOf(read.error, limit);
    return file;
  }
  // Drops the unread tail: a 200-byte file read with a limit of 65536 leaves 200 bytes.
  file.text.shrink(read.length);
  // A file of no bytes reads without an error, so it gets its own here.
  if (file.text.empty()) file.error = "empty";
  return file;
}

}  // namespace nimbo_signer
