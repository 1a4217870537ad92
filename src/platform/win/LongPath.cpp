#include "platform/win/LongPath.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace velvo_platform {

std::wstring extendedLengthPath(const std::wstring& path) {
  if (path.empty() || path.rfind(L"\\\\?\\", 0) == 0 || path.rfind(L"\\\\.\\", 0) == 0) return path;
  // The extended form is taken literally, so the system's own resolution
  // (separators, "." and "..", trailing dots and blanks) is done first.
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::wstring full(needed, L'\0');
  const DWORD written = GetFullPathNameW(path.c_str(), needed, &full[0], nullptr);
  if (written == 0 || written >= needed) return path;
  full.resize(written);
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') return L"\\\\?\\" + full;
  return path;
}

std::optional<std::wstring> longForm(const std::wstring& path) noexcept {
  try {
    return extendedLengthPath(path);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace velvo_platform
