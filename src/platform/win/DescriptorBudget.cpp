#include "platform/DescriptorBudget.h"

namespace velvo_platform {

// Windows sets no per-process limit on sockets, but libcurl checks a multi
// handle's sockets with select there, which watches FD_SETSIZE (64) of them
// at most: the rest of a burst waits for one of these connections.
std::size_t connectionBudget() { return 48; }

}  // namespace velvo_platform
