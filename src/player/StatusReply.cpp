/*
 * Parses a decimal reply into an int, saturating instead of wrapping.
 */
#include "player/StatusReply.h"

#include <climits>
#include <cwchar>

namespace velvo_player {

int statusReplyValue(const wchar_t* reply) {
  const long value = std::wcstol(reply, nullptr, 10);
  // Matters where long is wider than int; wcstol itself saturates at long's limits.
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

}  // namespace velvo_player
