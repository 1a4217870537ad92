/*
 * Breaks a time point down to UTC calendar fields and prints them with strftime; a failed
 * breakdown gives empty text.
 */
#include "signer/FormatUtc.h"

#include <ctime>

#include "platform/UtcTime.h"

namespace nimbo_signer {

std::string formatUtc(std::chrono::system_clock::time_point when, const char* format) {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
  std::tm parts{};
  if (!velvo_platform::utcBreakDown(static_cast<std::int64_t>(seconds), parts)) return {};
  char buffer[100];
  // strftime returns 0 when the text and its closing zero byte do not fit, which also makes the
  // result empty.
  const std::size_t length = std::strftime(buffer, sizeof buffer, format, &parts);
  return std::string(buffer, length);
}

}  // namespace nimbo_signer
