/*
 * Pins the exact wide-character command texts by comparing what each builder returns with a
 * literal, so no device is needed.
 */
#include <gtest/gtest.h>

#include <string>

#include "player/CommandTable.h"

namespace {

// The texts the playback device receives: the Windows multimedia command
// interface parses them, so every byte counts.
TEST(CommandTable, EachOperationSendsItsOwnText) {
  struct Case {
    const char* operation;
    // One pointer type fits these builders because they take no arguments; openCommand needs a
    // path and is tested apart.
    std::wstring (*build)();
    const wchar_t* text;
  } const cases[] = {
      {"play", velvo_player::playCommand, L"play MusicInput notify"},
      {"close", velvo_player::closeCommand, L"close MusicInput"},
      {"pause", velvo_player::pauseCommand, L"pause MusicInput"},
      {"resume", velvo_player::resumeCommand, L"resume MusicInput"},
      {"length", velvo_player::lengthCommand, L"status MusicInput length"},
      {"position", velvo_player::positionCommand, L"status MusicInput position"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.build(), c.text) << c.operation;
  }
}

TEST(CommandTable, OpenQuotesThePathAndNamesTheAlias) {
  EXPECT_EQ(velvo_player::openCommand("/srv/live room/music/7.mp3"),
            L"open \"/srv/live room/music/7.mp3\" alias MusicInput");
  // The two UTF-8 bytes C3 A9 must come out as the one character U+00E9: the path is decoded, not
  // widened byte by byte.
  EXPECT_EQ(velvo_player::openCommand("/m/\xC3\xA9.wav"), L"open \"/m/\u00E9.wav\" alias MusicInput");
}

TEST(CommandTable, WordsJoinWithSingleBlanksSkippingEmptyOnes) {
  EXPECT_EQ(velvo_player::mciCommand({"status", "", "MusicInput", "length"}), L"status MusicInput length");
  // Nothing but empty words gives an empty text, without a stray blank.
  EXPECT_EQ(velvo_player::mciCommand({"", ""}), L"");
}

}  // namespace
