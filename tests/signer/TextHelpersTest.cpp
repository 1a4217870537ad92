#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "signer/TextHelpers.h"

namespace {

using namespace nimbo_signer;

TEST(TextHelpers, TrimRemovesCLocaleWhiteSpaceAtBothEnds) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"", ""},
      {" \t\n\v\f\r", ""},
      {"  a b \t", "a b"},
      {"\r\na\tb\n", "a\tb"},
      {"\xA0" "a\xA0", "\xA0" "a\xA0"},  // no-break space is not white space here
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trim(c.text), c.expected) << '"' << c.text << '"';
  }
}

TEST(TextHelpers, SplitsDropEmptyPieces) {
  using Pieces = std::vector<std::string>;
  EXPECT_EQ(splitNonEmpty("//a//b/", '/'), (Pieces{"a", "b"}));
  EXPECT_EQ(splitNonEmpty("", '/'), Pieces{});
  EXPECT_EQ(splitNonEmpty("abc", '/'), Pieces{"abc"});
  EXPECT_EQ(splitLines("a\r\n\nb\n"), (Pieces{"a\r", "b"}));
}

TEST(TextHelpers, OnlyHttpNamesPlainHttp) {
  const struct {
    const char* text;
    UriScheme expected;
  } cases[] = {
      {"http", UriScheme::Http},    {" HTTP\t", UriScheme::Http}, {"https", UriScheme::Https},
      {"", UriScheme::Https},       {"ftp", UriScheme::Https},    {"http2", UriScheme::Https},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(schemeFromString(c.text), c.expected) << '"' << c.text << '"';
  }
}

// Single-byte locales classify bytes from 0x80 up (and, in Turkish, "I") in
// their own way; the signed forms must not follow them.
TEST(TextHelpers, IgnoreTheProcessLocale) {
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
  EXPECT_EQ(trim("\xA0" "a\xA0"), "\xA0" "a\xA0") << chosen;
  std::setlocale(LC_ALL, "C");
}

}  // namespace
