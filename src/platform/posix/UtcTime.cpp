/*
 * Breaks seconds since 1970 into UTC calendar fields, and returns false when they cannot be
 * represented.
 */
#include "platform/UtcTime.h"

#include <time.h>

#include <limits>

namespace velvo_platform {

bool utcBreakDown(std::int64_t secondsSinceEpoch, std::tm& out) {
  // With a 32-bit time_t, 2147483648 is refused here, before the cast could change its value.
  if constexpr (sizeof(time_t) < sizeof(std::int64_t)) {
    if (secondsSinceEpoch < static_cast<std::int64_t>(std::numeric_limits<time_t>::min()) ||
        secondsSinceEpoch > static_cast<std::int64_t>(std::numeric_limits<time_t>::max())) {
      return false;
    }
  }
  const time_t seconds = static_cast<time_t>(secondsSinceEpoch);
  return ::gmtime_r(&seconds, &out) != nullptr;
}

}  // namespace velvo_platform
