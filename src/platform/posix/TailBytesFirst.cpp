#include "platform/AudioDecoder.h"

namespace velvo_platform {

// GStreamer's parsers read a file from its start: nothing at the end is
// needed first.
std::int64_t tailBytesFirst(const std::string&) { return 0; }

}  // namespace velvo_platform
