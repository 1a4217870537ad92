#pragma once

#include <string>

namespace velvo_platform {

// The value of the process's environment variable `name` (ASCII) as UTF-8,
// or empty text when it is not set. On Windows it is read in UTF-16
// (_wgetenv) and converted, so a value outside the ANSI code page arrives
// whole; a value that is not valid UTF-16 is taken as not set. Elsewhere
// the bytes are taken as they are. Not safe against a concurrent change of
// the environment (as getenv); throws std::bad_alloc only.
std::string environmentVariable(const char* name);

}  // namespace velvo_platform
