/*
 * Pins the exact text of timestamps, nonces and method names. Fixed inputs cover formatUtc,
 * formatNonce and methodName, while makeNonce, whose result varies, is checked for its shape and
 * for repeats over 100 calls.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>

#include "SignerTestSupport.h"
#include "signer/FormatUtc.h"
#include "signer/Nonce.h"
#include "signer/SigningMethod.h"

namespace {

using nimbo_signer::formatUtc;
using nimbo_signer::SigningMethod;
using std::chrono::system_clock;

struct UtcCase {
  const char* name;
  system_clock::time_point when;
  const char* format;
  const char* expected;
};

TEST(FormatUtc, FormatsWholeUtcSecondsAndNeverRoundsUp) {
  // A whole number of 100 ns ticks, so even a clock that coarse holds it exactly. It lies just
  // below one second, and rounding would show 01 instead of 00.
  const auto almostOne = system_clock::time_point(std::chrono::duration_cast<system_clock::duration>(
      std::chrono::nanoseconds(999999900)));
  // 1704067199999 is one millisecond before 2024 begins in UTC, so rounding up or using local time
  // could change even the year.
  const UtcCase cases[] = {
      {"epoch fraction", almostOne, "%Y%m%dT%H%M%SZ", "19700101T000000Z"},
      {"date time", signer_test::fromMilliseconds(1704164645000), "%Y%m%dT%H%M%SZ",
       "20240102T030405Z"},
      {"date", signer_test::fromMilliseconds(1704164645000), "%Y%m%d", "20240102"},
      {"last second of year", signer_test::fromMilliseconds(1704067199999), "%Y%m%dT%H%M%SZ",
       "20231231T235959Z"},
      {"leap day", signer_test::fromMilliseconds(951782400000), "%Y%m%d", "20000229"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatUtc(c.when, c.format), c.expected) << c.name;
  }
}

struct NonceCase {
  const char* name;
  velvo_platform::Guid guid;
  const char* expected;
};

TEST(FormatNonce, PrintsFieldsAsNumbersWithSpacePaddedFourthField) {
  const NonceCase cases[] = {
      {"typical", {0x6F9619FF, 0x8B86, 0xD011, {0xB4, 0x2D, 0x00, 0xC0, 0x4F, 0xC9, 0x64, 0xFF}},
       "{6F9619FF8B86D011B42D00C04FC964FF}"},
      {"small fields zero padded", {0x1, 0x2, 0x3, {0x10, 0x1, 0x2, 0x3, 0x4, 0x5, 0x6, 0x7}},
       "{00000001000200031001020304050607}"},
      // The gateway expects "%2X" here: a space, not a zero, pads Data4[0].
      {"fourth field below 0x10", {0xA1B2C3D4, 0xE5F6, 0x0718, {0x0A, 0, 0, 0, 0, 0, 0, 0}},
       "{A1B2C3D4E5F60718 A00000000000000}"},
  };
  for (const auto& c : cases) {
    const std::string nonce = nimbo_signer::formatNonce(c.guid);
    EXPECT_EQ(nonce, c.expected) << c.name;
    // Two braces around 8 + 4 + 4 digits and eight bytes of two characters each: 2 + 16 + 16 = 34.
    // Padding keeps that length for small values.
    EXPECT_EQ(nonce.size(), 34u) << c.name;
  }
}

TEST(MakeNonce, Is34CharactersOfBracedUppercaseHexAndFresh) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string nonce = nimbo_signer::makeNonce();
    // An assertion, because the loop below indexes up to nonce[32].
    ASSERT_EQ(nonce.size(), 34u) << nonce;
    EXPECT_EQ(nonce.front(), '{');
    EXPECT_EQ(nonce.back(), '}');
    for (std::size_t j = 1; j < 33; ++j) {
      const char c = nonce[j];
      // Index 17 is the first character of Data4[0], after the brace and 16 digits. It is a space
      // when that byte is below 0x10, so a space is accepted there and nowhere else.
      EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (j == 17 && c == ' '))
          << nonce;
    }
    seen.insert(nonce);
  }
  // The set drops duplicates, so it reaches 100 only when no two nonces were equal.
  EXPECT_EQ(seen.size(), 100u);
}

TEST(MethodName, NamesEachMethodAndFallsBackToGet) {
  const struct {
    int value;
    const char* expected;
  } cases[] = {{0, "GET"}, {1, "POST"}, {2, "DELETE"}, {3, "PUT"},
               {4, "HEAD"}, {5, "PATCH"}, {6, "GET"}, {-1, "GET"}};
  for (const auto& c : cases) {
    // EXPECT_STREQ compares the characters; EXPECT_EQ on two char pointers would compare
    // addresses.
    EXPECT_STREQ(nimbo_signer::methodName(static_cast<SigningMethod>(c.value)), c.expected)
        << c.value;
  }
}

}  // namespace
