#include "platform/FileOps.h"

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

// Wide text here is UTF-32 (wchar_t has 32 bits); a value that is no code
// point becomes U+FFFD, as the decoding side does for invalid bytes.
void appendUtf8(std::string& out, char32_t cp) {
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The UTF-8 path the system calls take; false when memory ran out.
bool toUtf8(const std::wstring& path, std::string& out) {
  try {
    out.reserve(path.size());
    for (wchar_t c : path) appendUtf8(out, static_cast<char32_t>(c));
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
