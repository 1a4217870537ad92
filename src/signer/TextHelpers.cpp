/*
 * Trims, splits and classifies text by explicit byte comparisons. isAsciiSpace decides what trim
 * strips, while schemeFromString and splitLines build on trim and splitNonEmpty.
 */
#include "signer/TextHelpers.h"

#include <cstring>

#include "base/AsciiCase.h"

namespace nimbo_signer {

bool isAsciiSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isAsciiAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::string trim(const char* text) {
  const char* begin = text;
  // Needs a non-null, NUL-terminated text. The end moves in first, so text of white space alone
  // closes on begin and gives an empty string.
  const char* end = text + std::strlen(text);
  while (end > begin && isAsciiSpace(end[-1])) --end;
  while (begin < end && isAsciiSpace(*begin)) ++begin;
  return std::string(begin, end);
}

std::vector<std::string> splitNonEmpty(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t stop = text.find(separator, start);
    if (stop == std::string::npos) stop = text.size();
    // Leading, trailing and adjacent separators leave stop equal to start and add nothing: ",a,,b"
    // split at "," gives "a" and "b".
    if (stop > start) pieces.push_back(text.substr(start, stop - start));
    start = stop + 1;
  }
  return pieces;
}

std::vector<std::string> splitLines(const std::string& text) { return splitNonEmpty(text, '\n'); }

UriScheme schemeFromString(const char* text) {
  return velvo::base::asciiLower(trim(text)) == "http" ? UriScheme::Http : UriScheme::Https;
}

}  // namespace nimbo_signer
