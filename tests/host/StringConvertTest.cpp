/*
 * Checks util::stringToWString against a table of UTF-8 inputs, valid and malformed. Results pass
 * through codePoints first, so one table of expected code points serves platforms with 16-bit and
 * 32-bit wchar_t; a separate test checks the raw unit count, which that step hides.
 */
#include <gtest/gtest.h>

#include <string>

#include <velvomusic/host/StringConvert.h>

namespace {

struct ConversionCase {
  const char* name;
  // A std::string, not a pointer, so a zero byte inside the input keeps its length.
  std::string utf8;
  std::u32string expected;
};

// Wide text as code points, whatever the width of wchar_t.
std::u32string codePoints(const std::wstring& wide) {
  std::u32string out;
  for (std::size_t i = 0; i < wide.size(); ++i) {
    auto unit = static_cast<char32_t>(wide[i]);
    if (sizeof(wchar_t) == 2) {
      // Drops sign extension, should wchar_t be signed.
      unit &= 0xFFFF;
      if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < wide.size()) {
        const auto low = static_cast<char32_t>(wide[++i]) & 0xFFFF;
        // D83C DFB5 gives 0x10000 + (0x3C << 10) + 0x3B5 = 0x1F3B5.
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      }
    }
    out.push_back(unit);
  }
  return out;
}

// A truncated but valid prefix yields one U+FFFD (E9 9F), while bytes that cannot continue a
// sequence each yield their own (C0 AF gives two).
const ConversionCase kCases[] = {
    {"empty", "", U""},
    {"ascii path", "D:\\app\\music\\5.mp3", U"D:\\app\\music\\5.mp3"},
    {"two-byte letters", "caf\xC3\xA9", U"caf\u00E9"},
    {"three-byte letters", "\xE9\x9F\xB3\xE4\xB9\x90\xE5\xBA\x93", U"\u97F3\u4E50\u5E93"},
    {"four-byte letter", "\xF0\x9F\x8E\xB5!", U"\U0001F3B5!"},
    {"embedded zero byte", std::string("a\0b", 3), std::u32string(U"a\0b", 3)},
    {"stray continuation byte", "a\x80z", U"a\uFFFDz"},
    {"invalid lead byte", "a\xFFz", U"a\uFFFDz"},
    {"truncated at end", "ab\xE9\x9F", U"ab\uFFFD"},
    {"truncated before ascii", "\xE9\x9Fx", U"\uFFFDx"},
    {"overlong slash", "\xC0\xAF", U"\uFFFD\uFFFD"},
    {"overlong three-byte", "\xE0\x80\xAF", U"\uFFFD\uFFFD\uFFFD"},
    {"encoded surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
    {"beyond U+10FFFF", "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"largest code point", "\xF4\x8F\xBF\xBF", U"\U0010FFFF"},
    {"invalid between valid", "\xE9\x9F\xB3\xC3(\xE4\xB9\x90", U"\u97F3\uFFFD(\u4E50"},
};

TEST(StringToWString, ConvertsUtf8AndReplacesInvalidSequences) {
  for (const auto& c : kCases) {
    EXPECT_EQ(codePoints(util::stringToWString(c.utf8)), c.expected) << c.name;
  }
}

TEST(StringToWString, UsesSurrogatePairsOnlyWhereWideCharsHave16Bits) {
  const std::wstring wide = util::stringToWString("\xF0\x9F\x8E\xB5");
  EXPECT_EQ(wide.size(), sizeof(wchar_t) == 2 ? 2u : 1u);
}

}  // namespace
