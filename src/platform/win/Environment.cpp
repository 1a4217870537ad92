/*
 * Reads an environment variable as UTF-8. An unset variable, an empty one and one whose value is
 * not valid UTF-16 all give an empty string, so callers cannot tell them apart.
 */
#include "platform/Environment.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdlib>

namespace velvo_platform {

std::string environmentVariable(const char* name) {
  // Widens each char by itself without decoding, so the name should be plain ASCII; it must not be
  // null.
  const std::wstring wideName(name, name + std::char_traits<char>::length(name));
  const wchar_t* value = _wgetenv(wideName.c_str());
  if (value == nullptr || *value == L'\0') return std::string();
  const int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, value, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) return std::string();
  std::string text(static_cast<std::size_t>(length), '\0');
  if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, value, -1, &text[0], length, nullptr, nullptr) != length) {
    return std::string();
  }
  text.resize(static_cast<std::size_t>(length - 1));
  return text;
}

}  // namespace velvo_platform
