/*
 * Hands every path back unchanged, so the result always holds a value.
 */
#include "platform/PlayablePath.h"

namespace velvo_platform {

std::optional<std::string> playablePath(const std::string& path) { return path; }

}  // namespace velvo_platform
