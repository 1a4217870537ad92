#include "platform/DescriptorBudget.h"

#include <sys/resource.h>

#include <algorithm>

namespace velvo_platform {

std::size_t connectionBudget() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 4096;
  const auto descriptors = static_cast<std::size_t>(limit.rlim_cur);
  // A quarter for the host (and at least 64), the rest for connections.
  const std::size_t margin = std::max<std::size_t>(64, descriptors / 4);
  return descriptors > margin + 8 ? descriptors - margin : 8;
}

}  // namespace velvo_platform
