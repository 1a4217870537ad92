/*
 * Turns each player action into one complete text command, which MusicPlayer and the lingering
 * tracks pass to their sender. Nothing here keeps state or checks the device, so order and ranges
 * are the callers' concern.
 */
#include "player/CommandTable.h"

#include <velvomusic/host/StringConvert.h>

namespace velvo_player {

const std::string kWordOpen = "open";
const std::string kWordPlay = "play";
const std::string kWordPause = "pause";
const std::string kWordClose = "close";
const std::string kWordResume = "resume";
const std::string kWordStatus = "status";
const std::string kWordLength = "length";
const std::string kWordPosition = "position";
const std::string kWordBuffered = "buffered";
// This name recurs inside the next two constants; change all three together, or open would
// register one alias and later commands address another.
const std::string kWordAlias = "MusicInput";
const std::string kWordOpenAlias = "alias MusicInput";
const std::string kWordAliasNotify = "MusicInput notify";
const std::string kWordSeek = "seek";
const std::string kWordTo = "to";
const std::string kWordStart = "start";
const std::string kWordSetAudio = "setaudio";
const std::string kWordVolume = "volume";
const std::string kWordRepeat = "repeat";
const std::string kWordNotify = "notify";

std::wstring mciCommand(std::initializer_list<std::string> words) {
  std::string text;
  for (const std::string& word : words) {
    // Skipped before the blank is added, so an empty word leaves no double blank.
    if (word.empty()) continue;
    if (!text.empty()) text.push_back(' ');
    text += word;
  }
  return util::stringToWString(text);
}

std::wstring openCommand(const std::string& path) {
  // The quotes keep a path with blanks in one piece.
  return mciCommand({kWordOpen, "\"" + path + "\"", kWordOpenAlias});
}

// Without notify no end would be reported, and the player's count of owed ends would never go
// down.
std::wstring playCommand() { return mciCommand({kWordPlay, kWordAliasNotify}); }
std::wstring repeatPlayCommand() { return mciCommand({kWordPlay, kWordAlias, kWordRepeat, kWordNotify}); }
std::wstring closeCommand() { return mciCommand({kWordClose, kWordAlias}); }
std::wstring pauseCommand() { return mciCommand({kWordPause, kWordAlias}); }
std::wstring resumeCommand() { return mciCommand({kWordResume, kWordAlias}); }
std::wstring lengthCommand() { return mciCommand({kWordStatus, kWordAlias, kWordLength}); }
std::wstring positionCommand() { return mciCommand({kWordStatus, kWordAlias, kWordPosition}); }
std::wstring bufferedCommand() { return mciCommand({kWordStatus, kWordAlias, kWordBuffered}); }

std::wstring seekCommand(int milliseconds) {
  // Negative values also give "to start"; 1500 gives "seek MusicInput to 1500". The track's length
  // is not checked here.
  return mciCommand({kWordSeek, kWordAlias, kWordTo,
                     milliseconds <= 0 ? kWordStart : std::to_string(milliseconds)});
}
std::wstring volumeCommand(int permille) {
  // Not clamped: MusicPlayer passes percent times ten, so 55 percent arrives as 550.
  return mciCommand({kWordSetAudio, kWordAlias, kWordVolume, kWordTo, std::to_string(permille)});
}

}  // namespace velvo_player
