#pragma once

#include <cstdint>
#include <ctime>

namespace velvo_platform {

// Breaks `secondsSinceEpoch` (seconds since 1970-01-01T00:00:00Z) down as
// UTC into `out`. Returns false, leaving `out` unspecified, when the system
// cannot represent the instant. Any thread; no shared state.
bool utcBreakDown(std::int64_t secondsSinceEpoch, std::tm& out);

}  // namespace velvo_platform
