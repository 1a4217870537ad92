#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace HttpUtils {

// What the head of the last answer of a transfer said, as far as the
// transport needs it. Whether it arrived whole: libcurl takes a connection
// closed in the middle of the header lines for the end of a complete answer
// without a body; an answer whose blank line never came is in truth cut
// off, and must not count as a success (nor leave an empty file in the
// cache). And what a download needs to continue it with a range request.
// One per transfer, on its thread.
struct ResponseHead {
  // libcurl header callback (`head` is a ResponseHead*): a status line
  // starts a new answer (a redirect or an interim answer came first) and
  // forgets what the earlier one said, the blank line ends it. Returns the
  // line's length, so the transfer goes on, or 0 (which stops it) when no
  // memory was left to keep a value.
  static std::size_t onHeaderLine(char* line, std::size_t size, std::size_t count, void* head);

  bool complete = false;
  long status = 0;                  // of the status line; 0 until one came
  std::string entityTag;            // ETag, as sent (quotes included); empty when absent
  std::string lastModified;         // Last-Modified, as sent; empty when absent
  bool acceptsByteRanges = false;   // Accept-Ranges names "bytes"
  std::int64_t contentLength = -1;  // Content-Length; -1 where absent or not a number
  // Content-Range "bytes <first>-<last>/<length>": -1 where absent or not
  // a number (a length of "*" included).
  std::int64_t rangeFirst = -1;
  std::int64_t rangeLast = -1;
  std::int64_t rangeLength = -1;
};

}  // namespace HttpUtils
