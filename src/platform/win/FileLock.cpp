#include "platform/FileLock.h"
#include "platform/win/FileErrors.h"

#include <optional>

#include "platform/win/LongPath.h"

namespace velvo_platform {
namespace {

// How often, and how long apart, an open meets the brief exclusive open of
// removeLockFile before it gives up.
constexpr int kSharingRetries = 2000;
constexpr DWORD kSharingPauseMs = 5;

HANDLE toHandle(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }

// The error of a call that failed: never None, even when the system left
// no code.
FileError failureOf(DWORD error) {
  const FileError mapped = fromSystemError(error);
  return mapped == FileError::None ? FileError::Other : mapped;
}

constexpr DWORD kNotALockFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;

// Whether a folder or a reparse point (a symbolic link, a junction) stands
// at `path`.
bool strayAt(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & kNotALockFile) != 0;
}

// Whether the open `file` is a plain file on disk: FILE_FLAG_OPEN_REPARSE_POINT
// opens a link itself, which must not pass for a lock.
bool plainFile(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION information;
  return GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &information) != 0 &&
         (information.dwFileAttributes & kNotALockFile) == 0;
}

}  // namespace

FileLock::FileLock(const std::wstring& path, Wait wait) {
  const std::optional<std::wstring> longPath = longForm(path);
  if (!longPath) {
    failure = FileError::Other;
    return;
  }
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0;; ++attempt) {
    // Without FILE_SHARE_DELETE: a lock file that is open cannot be
    // removed, so the one locked is always the one at the path.
    file = CreateFileW(longPath->c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                       nullptr);
    if (file != INVALID_HANDLE_VALUE) break;
    const DWORD error = GetLastError();
    if (error != ERROR_SHARING_VIOLATION || attempt >= kSharingRetries) {
      failure = strayAt(*longPath) ? FileError::NotAFile : fromSystemError(error);
      if (failure == FileError::None) failure = FileError::Other;
      return;
    }
    Sleep(kSharingPauseMs);
  }
  if (!plainFile(file)) {
    failure = FileError::NotAFile;
    CloseHandle(file);
    return;
  }
  OVERLAPPED whole = {};
  const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait == Wait::NotAtAll ? LOCKFILE_FAIL_IMMEDIATELY : 0);
  if (LockFileEx(file, flags, 0, 1, 0, &whole) == 0) {
    const DWORD error = GetLastError();
    failure = error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? FileError::AccessDenied
                                                                          : fromSystemError(error);
    if (failure == FileError::None) failure = FileError::Other;
    CloseHandle(file);
    return;
  }
  handle = reinterpret_cast<std::intptr_t>(file);
}

void FileLock::release() {
  if (handle == kNone) return;
  OVERLAPPED whole = {};
  UnlockFileEx(toHandle(handle), 0, 1, 0, &whole);
  CloseHandle(toHandle(handle));
  handle = kNone;
}

FileError removeLockFile(const std::wstring& path) {
  const std::optional<std::wstring> longPath = longForm(path);
  if (!longPath) return FileError::Other;
  const DWORD attributes = GetFileAttributesW(longPath->c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return fromSystemError(GetLastError());
  if ((attributes & kNotALockFile) != 0) return FileError::AccessDenied;
  // Shared with no one: this open fails while any FileLock has the file
  // open, and deleting on close leaves no moment in which a new open could
  // find it half gone.
  const HANDLE file = CreateFileW(longPath->c_str(), GENERIC_READ | DELETE, 0, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const FileError error = fromSystemError(GetLastError());
    return error == FileError::None ? FileError::Other : error;
  }
  CloseHandle(file);
  return FileError::None;
}

FileError removeStrayLockEntry(const std::wstring& path) {
  const std::optional<std::wstring> longPath = longForm(path);
  if (!longPath) return FileError::Other;
  // The entry itself (FILE_FLAG_OPEN_REPARSE_POINT), a folder included
  // (FILE_FLAG_BACKUP_SEMANTICS); what is deleted is what this handle
  // names, so no other remover's turn matters.
  const HANDLE entry = CreateFileW(longPath->c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (entry == INVALID_HANDLE_VALUE) return failureOf(GetLastError());
  BY_HANDLE_FILE_INFORMATION information;
  FileError result = FileError::None;
  if (GetFileInformationByHandle(entry, &information) == 0) {
    result = failureOf(GetLastError());
  } else if ((information.dwFileAttributes & kNotALockFile) == 0) {
    result = FileError::AccessDenied;  // a lock file
  } else {
    FILE_DISPOSITION_INFO gone = {};
    gone.DeleteFile = TRUE;
    if (SetFileInformationByHandle(entry, FileDispositionInfo, &gone, sizeof gone) == 0) {
      result = failureOf(GetLastError());
    }
  }
  CloseHandle(entry);
  return result;
}

}  // namespace velvo_platform
