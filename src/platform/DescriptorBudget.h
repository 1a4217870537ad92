#pragma once

#include <cstddef>

namespace velvo_platform {

// How many network connections the library may hold open at once: on
// POSIX the process's limit of open descriptors less a margin for the host
// and for the library's own files, never below a few; on Windows what
// libcurl can watch at once there. Read afresh on each
// call (one system query); safe from any thread; throws nothing.
std::size_t connectionBudget();

}  // namespace velvo_platform
