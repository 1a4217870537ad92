#pragma once

#include <string>

namespace util {
namespace detail {

// UTF-8 decoding and encoding behind stringToWString. Wide text is UTF-16
// when wchar_t has 16 bits and UTF-32 otherwise. Decoding turns each
// maximal invalid subsequence into one U+FFFD; encoding turns an unpaired
// surrogate or an out-of-range value into U+FFFD.
std::wstring decodeUtf8(const std::string& text);
std::string encodeUtf8(const std::wstring& text);

}  // namespace detail
}  // namespace util
