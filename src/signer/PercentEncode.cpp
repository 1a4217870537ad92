/*
 * Percent-encodes text byte by byte, and paths segment by segment so that their slashes survive.
 */
#include "signer/PercentEncode.h"

#include "signer/TextHelpers.h"

namespace nimbo_signer {

std::string percentEncode(const char* text) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string encoded;
  for (const char* p = text; *p != '\0'; ++p) {
    const char c = *p;
    if (isAsciiAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      encoded += c;
    } else {
      // Where char is signed, a byte such as 0xC3 would shift to a negative index; unsigned, it
      // gives "%C3".
      const auto byte = static_cast<unsigned char>(c);
      encoded += '%';
      encoded += kDigits[byte >> 4];
      encoded += kDigits[byte & 0x0F];
    }
  }
  return encoded;
}

std::string encodePath(const std::string& path) {
  std::string encoded;
  for (const std::string& segment : splitNonEmpty(path, '/')) {
    encoded += '/';
    encoded += percentEncode(segment.c_str());
  }
  // Splitting loses a trailing slash, so it is put back: "a//b c/" becomes "/a/b%20c/", and an
  // empty path stays empty.
  if (!path.empty() && path.back() == '/') encoded += '/';
  return encoded;
}

}  // namespace nimbo_signer
