/*
 * Breaks epoch seconds into UTC calendar fields; false when the runtime's conversion reports an
 * error.
 */
#include "platform/UtcTime.h"

#include <time.h>

namespace velvo_platform {

bool utcBreakDown(std::int64_t secondsSinceEpoch, std::tm& out) {
  const __time64_t seconds = static_cast<__time64_t>(secondsSinceEpoch);
  return ::_gmtime64_s(&out, &seconds) == 0;
}

}  // namespace velvo_platform
