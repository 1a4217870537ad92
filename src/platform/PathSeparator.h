#pragma once

namespace velvo_platform {

// The separator this system puts between directory names: a backslash on
// Windows, a slash on POSIX.
char pathSeparator();

}  // namespace velvo_platform
