#pragma once

#include <cstddef>

namespace HttpUtils {

// Whether the head of the last answer of a transfer arrived whole. libcurl
// takes a connection closed in the middle of the header lines for the end
// of a complete answer without a body; an answer whose blank line never
// came is in truth cut off, and must not count as a success (nor leave an
// empty file in the cache). One per transfer, on its thread.
struct ResponseHead {
  // libcurl header callback (`head` is a ResponseHead*): a status line
  // starts a new answer (a redirect or an interim answer came first), the
  // blank line ends it. Returns the line's length, so the transfer goes on.
  static std::size_t onHeaderLine(char* line, std::size_t size, std::size_t count, void* head);

  bool complete = false;
};

}  // namespace HttpUtils
