// Command text into the Linux playback device's parser. The input bytes are
// read as wide characters as they come (any 32-bit value, valid or not).
// An accepted command must be well formed (a lower-case alias that is not
// empty, a path only for open, an item only for status) and parse again to
// the same command when written back out as text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwctype>
#include <string>

#include <velvomusic/host/StringConvert.h>

#include "FuzzCheck.h"
#include "platform/posix/CommandParser.h"

namespace {

using velvo_platform::PlaybackCommand;

// One word as the parser reads it back: in quotation marks when it is empty
// or holds white space (such a word never holds a quotation mark itself).
std::wstring word(const std::string& utf8) {
  const std::wstring wide = util::stringToWString(utf8);
  bool blank = wide.empty();
  for (const wchar_t c : wide) {
    if (std::iswspace(static_cast<wint_t>(c))) blank = true;
  }
  return blank ? L"\"" + wide + L"\"" : wide;
}

std::wstring render(const PlaybackCommand& command) {
  switch (command.verb) {
    case PlaybackCommand::Verb::Open:
      return L"open " + word(command.path) + L" alias " + word(command.alias);
    case PlaybackCommand::Verb::Play:
      return L"play " + word(command.alias) + (command.repeat ? L" repeat" : L"") +
             (command.notify ? L" notify" : L"");
    case PlaybackCommand::Verb::Stop:
      return L"stop " + word(command.alias);
    case PlaybackCommand::Verb::Pause:
      return L"pause " + word(command.alias);
    case PlaybackCommand::Verb::Resume:
      return L"resume " + word(command.alias);
    case PlaybackCommand::Verb::Close:
      return L"close " + word(command.alias);
    case PlaybackCommand::Verb::Status:
      return L"status " + word(command.alias) +
             (command.item == PlaybackCommand::Item::Length     ? L" length"
              : command.item == PlaybackCommand::Item::Position ? L" position"
                                                                : L" mode");
    case PlaybackCommand::Verb::Seek:
      return L"seek " + word(command.alias) + L" to " +
             (command.seekTarget == PlaybackCommand::SeekTarget::Start ? std::wstring(L"start")
              : command.seekTarget == PlaybackCommand::SeekTarget::End ? std::wstring(L"end")
                                                                       : std::to_wstring(command.value));
    case PlaybackCommand::Verb::SetAudio:
      return L"setaudio " + word(command.alias) + L" volume" +
             (command.value < 0 ? std::wstring() : L" to " + std::to_wstring(command.value));
  }
  return std::wstring();
}

bool sameCommand(const PlaybackCommand& a, const PlaybackCommand& b) {
  return a.verb == b.verb && a.alias == b.alias && a.path == b.path && a.notify == b.notify &&
         a.repeat == b.repeat && a.item == b.item && a.seekTarget == b.seekTarget && a.value == b.value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::wstring text(size / sizeof(wchar_t), L'\0');
  if (!text.empty()) std::memcpy(text.data(), data, text.size() * sizeof(wchar_t));

  PlaybackCommand command;
  if (velvo_platform::parsePlaybackCommand(text, command) != 0) return 0;

  VELVO_FUZZ_CHECK(!command.alias.empty());
  for (const char c : command.alias) VELVO_FUZZ_CHECK(!(c >= 'A' && c <= 'Z'));
  VELVO_FUZZ_CHECK(command.path.empty() || command.verb == PlaybackCommand::Verb::Open);
  VELVO_FUZZ_CHECK(!command.path.empty() || command.verb != PlaybackCommand::Verb::Open);
  VELVO_FUZZ_CHECK(!command.notify || command.verb == PlaybackCommand::Verb::Play);
  VELVO_FUZZ_CHECK(!command.repeat || command.verb == PlaybackCommand::Verb::Play);
  VELVO_FUZZ_CHECK(command.verb != PlaybackCommand::Verb::SetAudio || command.value <= 1000);
  VELVO_FUZZ_CHECK((command.item != PlaybackCommand::Item::None) ==
                   (command.verb == PlaybackCommand::Verb::Status));

  PlaybackCommand again;
  VELVO_FUZZ_CHECK(velvo_platform::parsePlaybackCommand(render(command), again) == 0);
  VELVO_FUZZ_CHECK(sameCommand(command, again));
  return 0;
}
