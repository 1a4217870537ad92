/*
 * Reads the head of an HTTP answer, one line per libcurl header callback, into a ResponseHead. A
 * status line starts the record afresh, a blank line marks it complete, and other lines go to
 * readField, which picks out the few fields kept and has their values parsed. A value that cannot
 * be parsed does not stop the transfer; only running out of memory does.
 */
#include "http/ResponseHead.h"

#include <cstring>
#include <new>

#include "base/AsciiCase.h"

namespace HttpUtils {
namespace {

// `word` must be in lower case, since only `text` is folded. `text` needs no terminating zero: the
// lengths are compared first.
bool sameLetters(const char* text, std::size_t length, const char* word) {
  if (std::strlen(word) != length) return false;
  for (std::size_t i = 0; i < length; ++i) {
    if (velvo::base::asciiLower(text[i]) != word[i]) return false;
  }
  return true;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Reads a decimal number at `at`, leaving `at` after it; -1 when there is
// none or it does not fit.
std::int64_t number(const std::string& text, std::size_t& at) {
  std::int64_t value = 0;
  const std::size_t start = at;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    // Checked before multiplying, as signed overflow is undefined: the largest value let through,
    // 922337203685477579, grows to at most 9223372036854775799.
    if (value > (INT64_MAX - 9) / 10) return -1;
    value = value * 10 + (text[at] - '0');
    ++at;
  }
  return at == start ? -1 : value;
}

// "bytes <first>-<last>/<length>"; anything else (such as a refused range's
// "bytes */<length>") leaves the three values at -1.
void readContentRange(const std::string& value, ResponseHead& head) {
  if (value.size() < 6 || !sameLetters(value.data(), 5, "bytes") || value[5] != ' ') return;
  std::size_t at = 6;
  const std::int64_t first = number(value, at);
  if (first < 0 || at >= value.size() || value[at] != '-') return;
  ++at;
  const std::int64_t last = number(value, at);
  // Also catches a missing last number: -1 is below any `first` that got here.
  if (last < first || at >= value.size() || value[at] != '/') return;
  ++at;
  const std::int64_t length = number(value, at);
  if (at != value.size()) return;
  head.rangeFirst = first;
  head.rangeLast = last;
  head.rangeLength = length;
}

// Whether the comma-separated list names the token "bytes".
bool namesBytes(const std::string& value) {
  std::size_t at = 0;
  while (at <= value.size()) {
    std::size_t end = value.find(',', at);
    if (end == std::string::npos) end = value.size();
    std::size_t first = at;
    std::size_t last = end;
    while (first < last && isSpace(value[first])) ++first;
    while (last > first && isSpace(value[last - 1])) --last;
    if (sameLetters(value.data() + first, last - first, "bytes")) return true;
    // Past the last element this becomes size + 1, which ends the loop; "none, bytes" is tried as
    // "none", then "bytes".
    at = end + 1;
  }
  return false;
}

void readField(const char* line, std::size_t length, ResponseHead& head) {
  // Bounded by `length`, because libcurl does not end header lines with a zero byte.
  const char* colon = static_cast<const char*>(std::memchr(line, ':', length));
  if (colon == nullptr) return;
  const std::size_t nameLength = static_cast<std::size_t>(colon - line);
  std::size_t first = nameLength + 1;
  std::size_t last = length;
  while (first < last && isSpace(line[first])) ++first;
  while (last > first && isSpace(line[last - 1])) --last;
  if (sameLetters(line, nameLength, "etag")) {
    // Kept as sent, with its quotation marks and any W/ prefix; the trimming above took off the
    // line ending.
    head.entityTag.assign(line + first, last - first);
  } else if (sameLetters(line, nameLength, "last-modified")) {
    head.lastModified.assign(line + first, last - first);
  } else if (sameLetters(line, nameLength, "accept-ranges")) {
    head.acceptsByteRanges = namesBytes(std::string(line + first, last - first));
  } else if (sameLetters(line, nameLength, "content-length")) {
    const std::string value(line + first, last - first);
    std::size_t at = 0;
    const std::int64_t parsed = number(value, at);
    // The whole value must be digits: "12, 12" stops at the comma and counts as unknown (-1).
    head.contentLength = at == value.size() ? parsed : -1;
  } else if (sameLetters(line, nameLength, "content-range")) {
    readContentRange(std::string(line + first, last - first), head);
  }
}

// The three digits after the version of a status line ("HTTP/1.1 206 ..."),
// 0 when they are not there.
long statusOf(const char* line, std::size_t length) {
  const char* space = static_cast<const char*>(std::memchr(line, ' ', length));
  if (space == nullptr) return 0;
  const std::size_t at = static_cast<std::size_t>(space - line) + 1;
  // Keeps the three reads below inside the line. In "HTTP/1.1 206" the space is at 8, so the
  // digits are read from 9.
  if (length < at + 3) return 0;
  long status = 0;
  for (std::size_t i = at; i < at + 3; ++i) {
    if (line[i] < '0' || line[i] > '9') return 0;
    status = status * 10 + (line[i] - '0');
  }
  return status;
}

}  // namespace

std::size_t ResponseHead::onHeaderLine(char* line, std::size_t size, std::size_t count, void* head) {
  const std::size_t length = size * count;
  auto* self = static_cast<ResponseHead*>(head);
  // One transfer can bring several heads (interim answers, redirects); the reset keeps fields of
  // an earlier one from mixing into the last.
  if (length >= 5 && std::memcmp(line, "HTTP/", 5) == 0) {
    *self = ResponseHead();
    self->status = statusOf(line, length);
  } else if ((length == 2 && line[0] == '\r' && line[1] == '\n') || (length == 1 && line[0] == '\n')) {
    // HttpRequest::attempt relies on this flag to tell a head that was cut off from a finished
    // one.
    self->complete = true;
  } else {
    try {
      readField(line, length, *self);
    } catch (const std::bad_alloc&) {
      // An exception must not cross libcurl's C frames.
      return 0;
    }
  }
  return length;
}

}  // namespace HttpUtils
