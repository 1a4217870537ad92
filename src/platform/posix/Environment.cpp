/*
 * Reads one environment variable as a string; an unset variable and an empty one both give an
 * empty string.
 */
#include "platform/Environment.h"

#include <cstdlib>

namespace velvo_platform {

std::string environmentVariable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace velvo_platform
