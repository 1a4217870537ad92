/*
 * Reads a file named by a UTF-8 path into the caller's buffer and reports an error kind, the byte
 * count and the file size. Both public functions share one routine: one refuses a file larger than
 * the buffer, the other stops once the buffer is full. The path is converted and lengthened first,
 * then the opened handle is checked for type and size before the read loop starts.
 */
#include "platform/SmallFileRead.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <optional>

#include "platform/win/LongPath.h"

namespace velvo_platform {
namespace {

// UTF-8 to UTF-16, or nothing for text that is not UTF-8.
std::optional<std::wstring> wideOf(const std::string& text) {
  if (text.empty()) return std::wstring();
  // The first call measures and the second converts; MB_ERR_INVALID_CHARS makes malformed bytes
  // fail instead of becoming replacement characters.
  const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                       static_cast<int>(text.size()), nullptr, 0);
  if (size <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                          static_cast<int>(text.size()), wide.data(), size) != size) {
    return std::nullopt;
  }
  return wide;
}

SmallFileError openError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME: return SmallFileError::NotFound;
    default: return SmallFileError::NotOpened;
  }
}

// Closes the handle on every return path; copying is deleted because two owners would close it
// twice.
struct Handle {
  explicit Handle(HANDLE handle) : handle(handle) {}
  ~Handle() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE handle;
};

SmallFileRead readFile(const std::string& path, char* buffer, std::size_t capacity, bool startOnly) {
  std::optional<std::wstring> wide;
  try {
    wide = wideOf(path);
  } catch (...) {
    return {SmallFileError::NotOpened, 0};
  }
  if (!wide || wide->empty()) return {SmallFileError::NotFound, 0};
  const std::optional<std::wstring> longPath = longForm(*wide);
  if (!longPath) return {SmallFileError::NotOpened, 0};
  // Checked before opening, since CreateFileW without backup semantics refuses a directory and
  // openError would then give NotOpened.
  const DWORD attributes = GetFileAttributesW(longPath->c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return {SmallFileError::Directory, 0};
  }
  // Opening never waits: a pipe with no free instance fails at once, and
  // the handle's type is checked before anything is read from it.
  const Handle file(CreateFileW(longPath->c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.handle == INVALID_HANDLE_VALUE) return {openError(GetLastError()), 0};
  if (GetFileType(file.handle) != FILE_TYPE_DISK) return {SmallFileError::NotRegular, 0};
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(file.handle, &information)) return {SmallFileError::NotRead, 0};
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return {SmallFileError::Directory, 0};
  }
  const unsigned long long size =
      (static_cast<unsigned long long>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
  if (!startOnly && size > capacity) return {SmallFileError::TooLarge, 0, size};
  std::size_t length = 0;
  for (;;) {
    if (length == capacity && startOnly) break;
    char probe = 0;
    // A full buffer still needs one more read to tell the end from growth. With capacity 4 and a
    // file grown from 4 to 5 bytes, the probe gets the fifth and the result is TooLarge with size
    // 5.
    char* into = length == capacity ? &probe : buffer + length;
    const std::size_t room = length == capacity ? 1 : capacity - length;
    const DWORD ask = room > 0x10000000 ? 0x10000000 : static_cast<DWORD>(room);
    DWORD got = 0;
    const BOOL read = ReadFile(file.handle, into, ask, &got, nullptr);
    probe = 0;
    // The buffer may already hold earlier bytes here, though the reported length is 0.
    if (!read) return {SmallFileError::NotRead, 0};
    if (got == 0) break;
    // A byte past the buffer: the file grew while it was read.
    if (into == &probe) return {SmallFileError::TooLarge, 0, size + 1};
    length += got;
  }
  // In start mode length can be below size: a 10-byte file with capacity 4 gives 4 and 10.
  return {SmallFileError::None, length, size};
}

}  // namespace

SmallFileRead readSmallFile(const std::string& path, char* buffer, std::size_t capacity) {
  return readFile(path, buffer, capacity, false);
}

SmallFileRead readSmallFileStart(const std::string& path, char* buffer, std::size_t capacity) {
  return readFile(path, buffer, capacity, true);
}

}  // namespace velvo_platform
