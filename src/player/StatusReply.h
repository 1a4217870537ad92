#pragma once

namespace velvo_player {

// The number at the start of a status reply, read as the standard
// wide-string to long conversion reads base 10: leading white space
// skipped, an optional sign, the digits up to the first other character;
// 0 when there are none. Values beyond the range of int are clamped to it.
// `reply` must be null-terminated.
int statusReplyValue(const wchar_t* reply);

}  // namespace velvo_player
