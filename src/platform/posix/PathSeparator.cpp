/*
 * Gives the slash that separates the parts of a POSIX path.
 */
#include "platform/PathSeparator.h"

namespace velvo_platform {

char pathSeparator() { return '/'; }

}  // namespace velvo_platform
