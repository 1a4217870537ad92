#include <gtest/gtest.h>

#include <string>

#include "base/Utf8.h"

namespace {

// Wide text from code points, in the platform's form: a surrogate pair for
// a code point past U+FFFF where wchar_t has 16 bits. An unpaired surrogate
// goes in as it is.
std::wstring wide(const std::u32string& points) {
  std::wstring out;
  for (char32_t cp : points) {
    if (sizeof(wchar_t) == 2 && cp >= 0x10000 && cp <= 0x10FFFF) {
      cp -= 0x10000;
      out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<wchar_t>(cp));
    }
  }
  return out;
}

// The decoder is held to its own table through the host's stringToWString
// (tests/host); here the encoder, and the two together.
TEST(Utf8, EncodesEachCodePointAndReplacesWhatIsNoScalarValue) {
  const struct {
    const char* name;
    std::u32string points;
    std::string utf8;
  } cases[] = {
      {"empty", U"", ""},
      {"ascii path", U"/live/music/5.mp3", "/live/music/5.mp3"},
      {"embedded zero", std::u32string(U"a\0b", 3), std::string("a\0b", 3)},
      {"last one-byte", U"\u007F", "\x7F"},
      {"first two-byte", U"\u0080", "\xC2\x80"},
      {"last two-byte", U"\u07FF", "\xDF\xBF"},
      {"first three-byte", U"\u0800", "\xE0\xA0\x80"},
      {"three-byte letters", U"\u97F3\u4E50", "\xE9\x9F\xB3\xE4\xB9\x90"},
      {"last before surrogates", U"\uD7FF", "\xED\x9F\xBF"},
      {"first after surrogates", U"\uE000", "\xEE\x80\x80"},
      {"last three-byte", U"\uFFFF", "\xEF\xBF\xBF"},
      {"first four-byte", U"\U00010000", "\xF0\x90\x80\x80"},
      {"note", U"\U0001F3B5!", "\xF0\x9F\x8E\xB5!"},
      {"largest code point", U"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
      {"lone high surrogate", {0xD800, U'x'}, "\xEF\xBF\xBDx"},
      {"lone low surrogate", {U'x', 0xDFFF}, "x\xEF\xBF\xBD"},
      {"low before high", {0xDC00, 0xD800}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(velvo::base::encodeUtf8(wide(c.points)), c.utf8) << c.name;
  }
}

TEST(Utf8, ValuesPastTheLastCodePointBecomeReplacements) {
  if (sizeof(wchar_t) == 2) GTEST_SKIP() << "16-bit wide text holds no value past U+FFFF unpaired";
  const std::wstring past = {static_cast<wchar_t>(0x110000), L'x'};
  EXPECT_EQ(velvo::base::encodeUtf8(past), "\xEF\xBF\xBDx");
}

TEST(Utf8, EncodedTextDecodesToItself) {
  const std::u32string texts[] = {
      U"D:\\app\\music\\5.mp3",
      U"caf\u00E9 \u97F3\u4E50\u5E93 \U0001F3B5",
      U"\u0080\u07FF\u0800\uFFFF\U00010000\U0010FFFF",
  };
  for (const std::u32string& text : texts) {
    const std::wstring original = wide(text);
    EXPECT_EQ(velvo::base::decodeUtf8(velvo::base::encodeUtf8(original)), original);
  }
}

}  // namespace
