#pragma once

#include <string>

namespace velvo_platform {

// UTF-8 form of wide (UTF-32) text; an invalid code point becomes U+FFFD.
std::string wideToUtf8(const std::wstring& text);

// The same for the file calls, which throw nothing: the UTF-8 path the
// system calls take in `out`; false when memory ran out.
bool toUtf8(const std::wstring& path, std::string& out) noexcept;

// `text` with the ASCII letters A-Z turned to lower case.
std::string asciiLower(std::string text);

}  // namespace velvo_platform
