#pragma once

#include <string>

namespace nimbo_signer {

// `text` with every byte except ASCII letters, digits and "-._~" written as
// "%" and two uppercase hexadecimal digits (bytes from 0x80 up included).
std::string percentEncode(const char* text);

// The canonical path: each non-empty "/"-separated segment percent-encoded
// after a "/", plus one "/" when `path` ends with one. Never decodes first,
// so "%41" becomes "%2541"; "/" stays "/".
std::string encodePath(const std::string& path);

}  // namespace nimbo_signer
