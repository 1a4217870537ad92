#pragma once

#include <string>
#include <vector>

#include "signer/UriScheme.h"

// Byte-exact text rules of the canonical forms. They classify bytes as the
// "C" locale does (letters A-Z/a-z; white space: space, \t, \n, \v, \f, \r),
// whatever locale the process runs in. Pure functions, any thread.
namespace nimbo_signer {

// `text` without leading and trailing white space; inner white space stays.
std::string trim(const char* text);

// The pieces of `text` between `separator`s, empty pieces dropped.
std::vector<std::string> splitNonEmpty(const std::string& text, char separator);

// The pieces of `text` between line feeds, empty pieces dropped; a carriage
// return is kept in its piece.
std::vector<std::string> splitLines(const std::string& text);

// `Http` for exactly "http" after trim and lower-casing; `Https` for any
// other text, the empty one included.
UriScheme schemeFromString(const char* text);

// Whether `c` is white space in the "C" locale.
bool isAsciiSpace(char c);

// Whether `c` is an ASCII letter or digit.
bool isAsciiAlnum(char c);

}  // namespace nimbo_signer
