#include "platform/DescriptorBudget.h"

namespace velvo_platform {

// Windows sets no per-process limit on sockets that a process could read;
// this bound keeps a burst from taking the machine's ephemeral ports.
std::size_t connectionBudget() { return 1024; }

}  // namespace velvo_platform
