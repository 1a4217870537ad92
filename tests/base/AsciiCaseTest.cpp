#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "base/AsciiCase.h"

namespace {

using velvo::base::asciiLower;

TEST(AsciiCase, LowersOnlyAsciiLetters) {
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"", ""},
      {"Content-TYPE 9", "content-type 9"},
      {"AZaz@[`{", "azaz@[`{"},
      {"I\xC4\xD0\xC9", "i\xC4\xD0\xC9"},
      {std::string("A\0B", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(asciiLower(c.text), c.expected) << c.text;
  }
  for (int c = 0; c < 256; ++c) {
    const char byte = static_cast<char>(c);
    const char expected = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : byte;
    EXPECT_EQ(asciiLower(byte), expected) << c;
  }
}

// Single-byte locales fold letters such as 0xC4 (and, in Turkish, 'I') in
// their own way; protocol words must not follow them.
TEST(AsciiCase, IgnoresTheProcessLocale) {
  // POSIX names, then the Windows runtime's names of the same code pages.
  const char* const candidates[] = {"tr_TR.ISO-8859-9", "de_DE.ISO-8859-1", "en_US.ISO-8859-1",
                                    "fr_FR.ISO-8859-1", "Turkish_Turkey.1254", "German_Germany.1252",
                                    ".1252"};
  const char* chosen = nullptr;
  for (const char* name : candidates) {
    if (std::setlocale(LC_ALL, name) != nullptr) {
      chosen = name;
      break;
    }
  }
  if (chosen == nullptr) GTEST_SKIP() << "no single-byte locale installed";
  EXPECT_EQ(asciiLower("I\xC4"), "i\xC4") << chosen;
  std::setlocale(LC_ALL, "C");
}

}  // namespace
