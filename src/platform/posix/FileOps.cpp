#include "platform/FileOps.h"
#include "platform/posix/WideText.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>

namespace velvo_platform {
namespace {

// The one place where errno becomes a FileError.
FileError fromErrno(int error) {
  switch (error) {
    case 0:
      return FileError::None;
    case ENOENT:
    case ENOTDIR:
      return FileError::NotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EBUSY:
    case ENOTEMPTY:
    case EEXIST:
      return FileError::AccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return FileError::NoSpace;
    default:
      return FileError::Other;
  }
}

// The UTF-8 path the system calls take; false when memory ran out.
bool toUtf8(const std::wstring& path, std::string& out) {
  try {
    out = wideToUtf8(path);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace

OpenedFile openFileForWriting(const std::wstring& path) {
  std::string narrow;
  if (!toUtf8(path, narrow)) return {nullptr, FileError::Other};
  std::FILE* file = std::fopen(narrow.c_str(), "wb");
  if (file == nullptr) return {nullptr, fromErrno(errno)};
  return {file, FileError::None};
}

FileError moveFileReplacing(const std::wstring& from, const std::wstring& to) {
  std::string narrowFrom;
  std::string narrowTo;
  if (!toUtf8(from, narrowFrom) || !toUtf8(to, narrowTo)) return FileError::Other;
  if (std::rename(narrowFrom.c_str(), narrowTo.c_str()) != 0) return fromErrno(errno);
  return FileError::None;
}

FileError deleteFile(const std::wstring& path) {
  std::string narrow;
  if (!toUtf8(path, narrow)) return FileError::Other;
  if (::unlink(narrow.c_str()) != 0) return fromErrno(errno);
  return FileError::None;
}

}  // namespace velvo_platform
