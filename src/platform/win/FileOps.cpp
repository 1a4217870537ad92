#include "platform/FileOps.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/win/LongPath.h"

namespace velvo_platform {
namespace {

// The one place where a system error code becomes a FileError. The C
// runtime leaves the system code of a failed _wfopen in _doserrno, so the
// stream calls map through here as well.
FileError fromSystemError(DWORD error) {
  switch (error) {
    case ERROR_SUCCESS:
      return FileError::None;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
      return FileError::NotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
    case ERROR_DIR_NOT_EMPTY:
      return FileError::AccessDenied;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return FileError::NoSpace;
    default:
      return FileError::Other;
  }
}

// Every call takes its paths in the extended-length form, so a work
// directory deeper than MAX_PATH works without the host opting in. Empty
// when memory runs out.
std::optional<std::wstring> longForm(const std::wstring& path) {
  try {
    return extendedLengthPath(path);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

OpenedFile openFileForWriting(const std::wstring& path) {
  const std::optional<std::wstring> longPath = longForm(path);
  if (!longPath) return {nullptr, FileError::Other};
  std::FILE* file = _wfopen(longPath->c_str(), L"wb");
  if (file != nullptr) return {file, FileError::None};
  // _doserrno, not _get_doserrno: msvcrt.dll, MinGW's default C runtime,
  // has no _get_doserrno.
  const FileError error = fromSystemError(static_cast<DWORD>(_doserrno));
  return {nullptr, error == FileError::None ? FileError::Other : error};
}

FileError moveFileReplacing(const std::wstring& from, const std::wstring& to) {
  const std::optional<std::wstring> longFrom = longForm(from);
  const std::optional<std::wstring> longTo = longForm(to);
  if (!longFrom || !longTo) return FileError::Other;
  // The flag alone: replace an existing file, no copy across volumes.
  if (MoveFileExW(longFrom->c_str(), longTo->c_str(), MOVEFILE_REPLACE_EXISTING) != 0) {
    return FileError::None;
  }
  return fromSystemError(GetLastError());
}

FileError deleteFile(const std::wstring& path) {
  const std::optional<std::wstring> longPath = longForm(path);
  if (!longPath) return FileError::Other;
  if (DeleteFileW(longPath->c_str()) != 0) return FileError::None;
  return fromSystemError(GetLastError());
}

}  // namespace velvo_platform
