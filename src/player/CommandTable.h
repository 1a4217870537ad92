#pragma once

#include <initializer_list>
#include <string>

// The command texts sent to the playback device on the alias "MusicInput".
// All texts are built from process-wide constant words by mciCommand.
namespace velvo_player {

extern const std::string kWordOpen;
extern const std::string kWordPlay;
extern const std::string kWordPause;
extern const std::string kWordClose;
extern const std::string kWordResume;
extern const std::string kWordStatus;
extern const std::string kWordLength;
extern const std::string kWordPosition;
extern const std::string kWordAlias;         // "MusicInput"
extern const std::string kWordOpenAlias;     // "alias MusicInput"
extern const std::string kWordAliasNotify;   // "MusicInput notify"
extern const std::string kWordSeek;
extern const std::string kWordTo;
extern const std::string kWordStart;
extern const std::string kWordSetAudio;
extern const std::string kWordVolume;
extern const std::string kWordRepeat;
extern const std::string kWordNotify;

// Joins `words` with single blanks, skipping empty words, and converts the
// text to wide form with util::stringToWString.
std::wstring mciCommand(std::initializer_list<std::string> words);

// open "<path>" alias MusicInput. The caller refuses a path holding a
// double quotation mark, which would end the quoted path early.
std::wstring openCommand(const std::string& path);
std::wstring playCommand();      // play MusicInput notify
// play MusicInput repeat notify: digital-video devices (mpegvideo) start
// again at each end without a gap; waveaudio refuses it.
std::wstring repeatPlayCommand();
std::wstring closeCommand();     // close MusicInput
std::wstring pauseCommand();     // pause MusicInput
std::wstring resumeCommand();    // resume MusicInput
std::wstring lengthCommand();    // status MusicInput length
std::wstring positionCommand();  // status MusicInput position
std::wstring bufferedCommand();  // status MusicInput buffered (our PCM device's)
// seek MusicInput to <milliseconds>; "to start" for 0, the one form that
// every device takes (Wine's mpegvideo refuses a seek to a number).
std::wstring seekCommand(int milliseconds);
// setaudio MusicInput volume to <permille>, 0 to 1000.
std::wstring volumeCommand(int permille);

}  // namespace velvo_player
