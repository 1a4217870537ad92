#include "platform/AudioDecoder.h"

namespace velvo_platform {

// Until the Windows decoder reads a growing file, nothing is asked first.
std::int64_t tailBytesFirst(const std::string&) { return 0; }

}  // namespace velvo_platform
