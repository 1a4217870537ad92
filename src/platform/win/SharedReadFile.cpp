#include "platform/SharedReadFile.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>

#include "platform/win/LongPath.h"

namespace velvo_platform {
namespace {

// A handle that shares reading, writing and deletion: the download goes on
// writing, and moves or deletes the file, while we read it. Each read names
// its offset in an OVERLAPPED of its own, so reads on several threads never
// share a file pointer.
class WinSharedReadFile final : public SharedReadFile {
 public:
  explicit WinSharedReadFile(HANDLE handle) : handle(handle) {}
  ~WinSharedReadFile() override { CloseHandle(handle); }

  long long readAt(std::int64_t offset, void* out, std::size_t size) override {
    if (offset < 0) return -1;
    // ReadFile takes a DWORD count: a larger request reads what one call
    // gives, as a short read.
    const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    OVERLAPPED place{};
    place.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
    place.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    DWORD got = 0;
    if (ReadFile(handle, out, asked, &got, &place) != 0) return static_cast<long long>(got);
    // A synchronous handle read at or past the end with an offset fails so.
    return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
  }

 private:
  const HANDLE handle;
};

}  // namespace

std::unique_ptr<SharedReadFile> SharedReadFile::open(const std::wstring& path) {
  const std::optional<std::wstring> longPath = longForm(path);
  if (!longPath) return nullptr;
  // The download makes its file never through a link; its reader follows
  // none either: a link is opened itself, and refused.
  const HANDLE handle = CreateFileW(longPath->c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileInformationByHandle(handle, &information) == 0 ||
      (information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
    CloseHandle(handle);
    return nullptr;
  }
  std::unique_ptr<SharedReadFile> file(new (std::nothrow) WinSharedReadFile(handle));
  if (!file) CloseHandle(handle);
  return file;
}

}  // namespace velvo_platform
