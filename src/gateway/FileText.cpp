#include "gateway/FileText.h"

#include "platform/SmallFileRead.h"

namespace nimbo_signer {

std::string smallFileReason(velvo_platform::SmallFileError error, std::size_t limit) {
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

FileText readFileText(const std::string& path, std::size_t limit) {
  FileText file;
  // A buffer of the file's size, made once per read, so the bytes never
  // move to a new one and nothing is filled beyond what the file holds.
  const velvo_platform::SmallFileRead read =
      velvo_platform::readSmallFileSized(path, limit, [&file](std::size_t size) {
        file.text = SecretText::zeroed(size);
        return file.text.data();
      });
  if (read.error != velvo_platform::SmallFileError::None) {
    file.text.clear();
    file.error = smallFileReason(read.error, limit);
    return file;
  }
  file.text.shrink(read.length);
  if (file.text.empty()) file.error = "empty";
  return file;
}

}  // namespace nimbo_signer
