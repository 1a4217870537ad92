/*
 * Folds a by-value copy byte by byte, so multi-byte UTF-8 sequences pass unchanged.
 */
#include "base/AsciiCase.h"

namespace velvo::base {

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string asciiLower(std::string text) {
  for (char& c : text) c = asciiLower(c);
  return text;
}

}  // namespace velvo::base
