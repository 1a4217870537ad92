#include "platform/SystemRoots.h"

namespace velvo_platform {

// The roots here are the CA bundle libcurl was built with, read by the
// transport itself.
std::optional<std::vector<std::string>> systemRootCertificates() { return std::nullopt; }

}  // namespace velvo_platform
