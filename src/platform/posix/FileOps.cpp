/*
 * Creates, renames, deletes and positions files through POSIX calls, with errno values turned into
 * FileError by fromErrno. A path that toUtf8 refuses gives FileError::Other before the file system
 * is touched.
 */
#include "platform/FileOps.h"
#include "platform/posix/FileErrors.h"
#include "platform/posix/WideText.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace velvo_platform {

OpenedFile createFileForWriting(const std::wstring& path) {
  std::string narrow;
  if (!toUtf8(path, narrow)) return {nullptr, FileError::Other};
  // O_EXCL refuses whatever is at the path, a link included; O_NOFOLLOW
  // says so twice.
  const int fd =
      ::open(narrow.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return {nullptr, fromErrno(errno)};
  std::FILE* file = ::fdopen(fd, "wb");
  if (file == nullptr) {
    // Taken before close and unlink, which may overwrite errno. O_EXCL proved the file new, so
    // unlinking it loses nobody's data.
    const FileError error = fromErrno(errno);
    ::close(fd);
    ::unlink(narrow.c_str());
    // A null file must not come with None.
    return {nullptr, error == FileError::None ? FileError::Other : error};
  }
  return {file, FileError::None};
}

FileError moveFileReplacing(const std::wstring& from, const std::wstring& to) {
  std::string narrowFrom;
  std::string narrowTo;
  if (!toUtf8(from, narrowFrom) || !toUtf8(to, narrowTo)) return FileError::Other;
  // The rename is atomic but fails across file systems.
  if (std::rename(narrowFrom.c_str(), narrowTo.c_str()) != 0) return fromErrno(errno);
  return FileError::None;
}

FileError deleteFile(const std::wstring& path) {
  std::string narrow;
  if (!toUtf8(path, narrow)) return FileError::Other;
  if (::unlink(narrow.c_str()) != 0) return fromErrno(errno);
  return FileError::None;
}

bool seekFile(std::FILE* file, std::int64_t offset) {
  // An offset past the end succeeds too.
  return offset >= 0 && ::fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

}  // namespace velvo_platform
