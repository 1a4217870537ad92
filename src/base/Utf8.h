#pragma once

#include <string>

namespace velvo::base {

// UTF-8 to wide text and back. Wide text is UTF-16 where wchar_t has 16 bits
// (Windows) and UTF-32 where it has 32. Decoding turns each maximal invalid
// subsequence (a stray continuation byte, a truncated or overlong sequence,
// an encoded surrogate, a value past U+10FFFF) into one U+FFFD; encoding
// turns an unpaired surrogate or an out-of-range value into U+FFFD. Pure
// functions, any thread; they throw std::bad_alloc only.
std::wstring decodeUtf8(const std::string& text);
std::string encodeUtf8(const std::wstring& text);

// `text` with each maximal invalid UTF-8 subsequence replaced by one
// U+FFFD, as decodeUtf8 reads it; valid text comes back unchanged.
std::string repairUtf8(const std::string& text);

}  // namespace velvo::base
