#include "platform/FileOps.h"
#include "platform/win/FileErrors.h"

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/win/LongPath.h"

// Every call takes its paths in the extended-length form, so a work
// directory deeper than MAX_PATH works without the host opting in.

namespace velvo_platform {
namespace {

// How often, and how long apart, a move or a delete meets a file that
// another program (an indexer, a virus scanner) holds for a moment, before
// it fails: about a second in all.
constexpr int kBusyRetries = 50;
constexpr DWORD kBusyPauseMs = 20;

// Runs `call` (a Windows call returning nonzero on success) until it
// succeeds, or fails for another reason than a sharing violation or a
// refused access, or the retries run out; the error of its last failure.
template <typename Call>
FileError retryWhileBusy(Call call) {
  for (int attempt = 0;; ++attempt) {
    if (call() != 0) return FileError::None;
    const DWORD error = GetLastError();
    if ((error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) || attempt >= kBusyRetries) {
      const FileError failure = fromSystemError(error);
      return failure == FileError::None ? FileError::Other : failure;
    }
    Sleep(kBusyPauseMs);
  }
}

// Whether a disposition call failed because the system or the file system
// has no such call, rather than for the file.
bool unsupported(DWORD error) {
  return error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION;
}

// Deletes the file at `path` (a link itself, never its target) so that its
// name is free at once, even while a reader that shares deletion still
// holds it (a player reading a download): a plain deletion would leave the
// name taken until the last handle closes, and the download could not make
// its file anew there. POSIX semantics where the system has them (Windows
// 10 on NTFS); elsewhere the file first takes a name of its own. Nonzero
// on success; the last error says why not.
BOOL deleteFreeingName(const std::wstring& path) {
  const HANDLE handle = CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return FALSE;
  // FILE_DISPOSITION_INFO_EX with FILE_DISPOSITION_FLAG_DELETE |
  // FILE_DISPOSITION_FLAG_POSIX_SEMANTICS, for the class FileDispositionInfoEx
  // (21): spelled out, as not every MinGW-w64 header declares them.
  struct {
    DWORD Flags;
  } disposition{0x1 | 0x2};
  const BOOL deleted = SetFileInformationByHandle(handle, static_cast<FILE_INFO_BY_HANDLE_CLASS>(21), &disposition,
                                                  sizeof disposition);
  const DWORD error = deleted ? ERROR_SUCCESS : GetLastError();
  CloseHandle(handle);
  if (deleted) return TRUE;
  if (!unsupported(error)) {
    SetLastError(error);
    return FALSE;
  }
  static std::atomic<unsigned> made{0};
  std::wstring aside;
  try {
    aside = path + L".deleting-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++made);
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  if (MoveFileExW(path.c_str(), aside.c_str(), 0) == 0) return FALSE;
  if (DeleteFileW(aside.c_str()) != 0) return TRUE;
  const DWORD failure = GetLastError();
  MoveFileExW(aside.c_str(), path.c_str(), 0);  // back where it was, not deleted
  SetLastError(failure);
  return FALSE;
}

}  // namespace

OpenedFile createFileForWriting(const std::wstring& path) {
  const std::optional<std::wstring> longPath = longForm(path);
  if (!longPath) return {nullptr, FileError::Other};
  // CREATE_NEW refuses whatever is at the path; FILE_FLAG_OPEN_REPARSE_POINT
  // keeps a link from being followed should one appear there.
  // FILE_SHARE_DELETE: the file may still be renamed or deleted while it
  // is being written (the transfer then fails its move, as any other).
  const HANDLE handle =
      CreateFileW(longPath->c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const FileError error = fromSystemError(GetLastError());
    return {nullptr, error == FileError::None ? FileError::Other : error};
  }
  // From here the C runtime owns the handle: _close and fclose close it.
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (descriptor == -1) {
    CloseHandle(handle);
    DeleteFileW(longPath->c_str());
    return {nullptr, FileError::Other};
  }
  std::FILE* file = _fdopen(descriptor, "wb");
  if (file == nullptr) {
    _close(descriptor);
    DeleteFileW(longPath->c_str());
    return {nullptr, FileError::Other};
  }
  return {file, FileError::None};
}

FileError moveFileReplacing(const std::wstring& from, const std::wstring& to) {
  const std::optional<std::wstring> longFrom = longForm(from);
  const std::optional<std::wstring> longTo = longForm(to);
  if (!longFrom || !longTo) return FileError::Other;
  // The flag alone: replace an existing file, no copy across volumes.
  return retryWhileBusy([&] { return MoveFileExW(longFrom->c_str(), longTo->c_str(), MOVEFILE_REPLACE_EXISTING); });
}

FileError deleteFile(const std::wstring& path) {
  const std::optional<std::wstring> longPath = longForm(path);
  if (!longPath) return FileError::Other;
  return retryWhileBusy([&] { return deleteFreeingName(*longPath); });
}

bool seekFile(std::FILE* file, std::int64_t offset) {
  return offset >= 0 && ::_fseeki64(file, offset, SEEK_SET) == 0;
}

}  // namespace velvo_platform
