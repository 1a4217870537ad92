#pragma once

#include <string>

#include "HostExport.h"

namespace util {

// UTF-8 to wide text: UTF-16 where wchar_t has 16 bits (Windows), UTF-32
// elsewhere. Every invalid or truncated sequence becomes one U+FFFD; the
// rest of the text is kept. Safe to call from any thread.
VELVOHOST_API std::wstring stringToWString(const std::string& text);

}  // namespace util
