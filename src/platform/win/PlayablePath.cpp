#include "platform/PlayablePath.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "platform/win/LongPath.h"

namespace velvo_platform {
namespace {

// The longest path the device opens: MAX_PATH less the terminating null.
constexpr std::size_t kDevicePathLimit = MAX_PATH - 1;

std::wstring wideOf(const std::string& text) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  if (length > 0) {
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
  }
  return wide;
}

std::string utf8Of(const std::wstring& wide) {
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(length), '\0');
  if (length > 0) {
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &text[0], length, nullptr, nullptr);
  }
  return text;
}

// Whether the device can take `path`: short enough, and every character
// spelled in the ANSI code page.
bool deviceTakes(const std::wstring& path) {
  if (path.empty() || path.size() > kDevicePathLimit) return false;
  BOOL lossy = FALSE;
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path.c_str(), -1, nullptr, 0, nullptr, &lossy);
  return lossy == FALSE;
}

// The short form of the existing file at `path`, in the ordinary form
// (no "\\?\"); empty when the system gives none.
std::wstring shortForm(const std::wstring& path) {
  // A path past MAX_PATH reaches the system only in the extended-length form.
  const std::wstring full = extendedLengthPath(path);
  const DWORD needed = GetShortPathNameW(full.c_str(), nullptr, 0);
  if (needed == 0) return std::wstring();
  std::wstring shortened(needed, L'\0');
  const DWORD written = GetShortPathNameW(full.c_str(), &shortened[0], needed);
  if (written == 0 || written >= needed) return std::wstring();
  shortened.resize(written);
  if (shortened.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + shortened.substr(8);
  if (shortened.rfind(L"\\\\?\\", 0) == 0) return shortened.substr(4);
  return shortened;
}

}  // namespace

std::optional<std::string> playablePath(const std::string& path) {
  const std::wstring wide = wideOf(path);
  if (deviceTakes(wide)) return path;
  const std::wstring shortened = shortForm(wide);
  if (!deviceTakes(shortened)) return std::nullopt;
  return utf8Of(shortened);
}

}  // namespace velvo_platform
