/*
 * Checks two platform helpers on their results alone: the layout and freshness of generated GUIDs,
 * and the splitting of epoch seconds into UTC calendar fields.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "platform/Guid.h"
#include "platform/UtcTime.h"

namespace {

TEST(PlatformGuid, IsAFreshRandomVersion4Guid) {
  velvo_platform::Guid first;
  velvo_platform::Guid second;
  ASSERT_TRUE(velvo_platform::newGuid(first));
  ASSERT_TRUE(velvo_platform::newGuid(second));
  // The version is the top four bits of Data3, so 0x4ABC >> 12 gives 4.
  EXPECT_EQ(first.Data3 >> 12, 4);
  EXPECT_EQ(first.Data4[0] & 0xC0, 0x80);
  EXPECT_FALSE(first.Data1 == second.Data1 && first.Data2 == second.Data2 &&
               first.Data3 == second.Data3);
}

TEST(PlatformUtcTime, BreaksSecondsDownAsUtc) {
  // The last row exceeds a signed 32-bit count of seconds, hence long long.
  const struct {
    long long seconds;
    int year, month, day, hour, minute, second;
  } cases[] = {
      {0, 1970, 1, 1, 0, 0, 0},
      {951782400, 2000, 2, 29, 0, 0, 0},
      {1704067199, 2023, 12, 31, 23, 59, 59},
      {4102444800, 2100, 1, 1, 0, 0, 0},
  };
  for (const auto& c : cases) {
    std::tm parts{};
    ASSERT_TRUE(velvo_platform::utcBreakDown(c.seconds, parts)) << c.seconds;
    // tm_year counts from 1900 and tm_mon from 0: February 2000 is 100 and 1.
    EXPECT_EQ(parts.tm_year + 1900, c.year) << c.seconds;
    EXPECT_EQ(parts.tm_mon + 1, c.month) << c.seconds;
    EXPECT_EQ(parts.tm_mday, c.day) << c.seconds;
    EXPECT_EQ(parts.tm_hour, c.hour) << c.seconds;
    EXPECT_EQ(parts.tm_min, c.minute) << c.seconds;
    EXPECT_EQ(parts.tm_sec, c.second) << c.seconds;
  }
}

}  // namespace
