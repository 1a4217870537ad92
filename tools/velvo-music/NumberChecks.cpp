/*
 * Builds validators for the CLI11 option parser that check an option's text. Each returns an empty
 * string to accept, or a message quoting the text and the accepted range, which CLI11 reports as
 * an error. The whole-number and size checks look at digits and length without converting, so they
 * cannot overflow.
 */
#include "NumberChecks.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace velvo_cli {
namespace {

std::string refusal(const std::string& text, const char* accepted) {
  return "'" + text + "' is not " + accepted;
}

// Whether `text` is 1 to `most` decimal digits and nothing else.
bool digitsOnly(const std::string& text, std::size_t most) {
  // With `most` at 9 the value stays below the largest 32-bit int, 2147483647. Signs and spaces
  // are refused, and leading zeros count towards the length.
  return !text.empty() && text.size() <= most &&
         text.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

CLI::Validator numberAboveZero() {
  return CLI::Validator(
      [](std::string& text) {
        // strtod sets errno but does not clear it, so an old ERANGE would refuse a good number.
        errno = 0;
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        const bool whole = !text.empty() && end != nullptr && *end == '\0';
        // strtod also accepts "inf" and "nan", which isfinite refuses; "30s" is not `whole`, as
        // `end` stops at the s.
        if (!whole || errno == ERANGE || !std::isfinite(value) || value <= 0) {
          return refusal(text, "a number above 0 (seconds, such as 30 or 2.5)");
        }
        return std::string();
      },
      "NUMBER > 0");
}

CLI::Validator wholeNumberFromZero() {
  return CLI::Validator(
      [](std::string& text) {
        if (!digitsOnly(text, 9)) return refusal(text, "a whole number from 0 to 999999999");
        return std::string();
      },
      "WHOLE NUMBER >= 0");
}

CLI::Validator wholeNumberFromOne() {
  return CLI::Validator(
      [](std::string& text) {
        // After digitsOnly, finding nothing but zeros means the value is 0: "000" is refused,
        // "010" passes.
        if (!digitsOnly(text, 9) || text.find_first_not_of('0') == std::string::npos) {
          return refusal(text, "a whole number from 1 to 999999999");
        }
        return std::string();
      },
      "WHOLE NUMBER >= 1");
}

CLI::Validator sizeFromZero() {
  return CLI::Validator(
      [](std::string& text) {
        // 18 digits always fit a signed 64-bit count of bytes.
        if (!digitsOnly(text, 18)) {
          // Only plain digits pass, so a unit has to be turned into bytes before this check.
          return refusal(text, "a size from 0 (bytes, or with a unit such as 500M or 2G)");
        }
        return std::string();
      },
      "SIZE >= 0");
}

}  // namespace velvo_cli
