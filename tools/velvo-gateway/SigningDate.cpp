/*
 * Turns a 16-character UTC date text into a system_clock time with calendar arithmetic of its own.
 * The checks build on each other: the length makes the indexed reads valid, and the month range
 * must hold before the month tables are indexed.
 */
#include "SigningDate.h"


namespace velvo_gateway {
namespace {

bool digits(const std::string& text, std::size_t from, std::size_t count, int& value) {
  value = 0;
  for (std::size_t i = from; i < from + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

bool leapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Days from 1970-01-01 to the given date of the proleptic Gregorian
// calendar (year >= 1970), with no time zone involved on any system.
long long daysSinceEpoch(int year, int month, int day) {
  long long days = 0;
  for (int y = 1970; y < year; ++y) days += leapYear(y) ? 366 : 365;
  static const int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (int m = 1; m < month; ++m) days += monthDays[m - 1] + (m == 2 && leapYear(year) ? 1 : 0);
  return days + day - 1;
}

}  // namespace

std::optional<std::chrono::system_clock::time_point> parseSigningDate(const std::string& text) {
  if (text.size() != 16 || text[8] != 'T' || text[15] != 'Z') return std::nullopt;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!digits(text, 0, 4, year) || !digits(text, 4, 2, month) || !digits(text, 6, 2, day) ||
      !digits(text, 9, 2, hour) || !digits(text, 11, 2, minute) || !digits(text, 13, 2, second)) {
    return std::nullopt;
  }
  static const int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Digits alone cannot give negative values, so hour, minute and second need only an upper limit.
  // A leap second written as 60 is refused.
  if (year < 1970 || month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 ||
      second > 59) {
    return std::nullopt;
  }
  const int lastDay = monthDays[month - 1] + (month == 2 && leapYear(year) ? 1 : 0);
  if (day > lastDay) return std::nullopt;

  // For 20240102T030405Z there are 19724 days; times 86400, plus 11045 seconds for 03:04:05, that
  // gives 1704164645.
  const long long seconds = ((daysSinceEpoch(year, month, day) * 24 + hour) * 60 + minute) * 60 + second;
  return std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
}

}  // namespace velvo_gateway
