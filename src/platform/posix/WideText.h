#pragma once

#include <string>

namespace velvo_platform {

// UTF-8 form of wide (UTF-32) text; an invalid code point becomes U+FFFD.
std::string wideToUtf8(const std::wstring& text);

// `text` with the ASCII letters A-Z turned to lower case.
std::string asciiLower(std::string text);

}  // namespace velvo_platform
