/*
 * Turns the text of one playback command into a PlaybackCommand, or into the error code of the
 * first rule it breaks. The text is cut into UTF-8 words, the first word picks the verb, and the
 * verb decides which further words are accepted. Open, seek and setaudio have parsers of their
 * own, while the other verbs are finished in parsePlaybackCommand. The parsers write only the
 * fields they read from the text and rely on the command having been reset to its defaults
 * beforehand.
 */
#include "platform/posix/CommandParser.h"

#include <cwctype>
#include <vector>

#include "base/AsciiCase.h"
#include "base/Utf8.h"
#include "platform/posix/MciErrors.h"

namespace velvo_platform {
namespace {

using velvo::base::asciiLower;

// Splits `text` into words; false when a quotation mark is not closed.
bool splitWords(const std::wstring& text, std::vector<std::string>& words) {
  std::size_t i = 0;
  const std::size_t size = text.size();
  while (i < size) {
    if (std::iswspace(static_cast<wint_t>(text[i]))) {
      ++i;
      continue;
    }
    std::wstring word;
    if (text[i] == L'"') {
      // A quotation mark opens a quoted word only at the start of a word; inside an unquoted one
      // it is an ordinary character, so ab"c d" gives the words ab"c and d". An empty pair of
      // marks gives an empty word, which is why later checks test for empty words as well as
      // missing ones.
      const std::size_t end = text.find(L'"', i + 1);
      if (end == std::wstring::npos) return false;
      word = text.substr(i + 1, end - i - 1);
      i = end + 1;
    } else {
      while (i < size && !std::iswspace(static_cast<wint_t>(text[i]))) word.push_back(text[i++]);
    }
    words.push_back(velvo::base::encodeUtf8(word));
  }
  return true;
}

std::uint32_t parseOpen(const std::vector<std::string>& words, PlaybackCommand& command) {
  // A full command has exactly four words: open, path, alias, name. Too few is reported before the
  // keyword is looked at, so "open a.mp3 foo" is a missing parameter, not an unrecognized keyword.
  if (words.size() < 4) return mci_error::kMissingParameter;
  if (words.size() > 4 || asciiLower(words[2]) != "alias") return mci_error::kUnrecognizedKeyword;
  if (words[1].empty()) return mci_error::kMissingParameter;
  if (words[3].empty()) return mci_error::kMissingDeviceName;
  // The path keeps its case, since file names may depend on it.
  command.path = words[1];
  command.alias = asciiLower(words[3]);
  return 0;
}

// A decimal number word, with an optional sign; false for anything else
// or one too long to mean anything.
bool parseNumber(const std::string& word, long long& value) {
  std::size_t i = word.empty() || (word[0] != '-' && word[0] != '+') ? 0 : 1;
  // Refuses an empty word and a lone sign. The limit of 18 characters, sign included, keeps the
  // number below 10^18, so the sum in the loop cannot overflow a long long.
  if (i == word.size() || word.size() > 18) return false;
  long long number = 0;
  for (std::size_t k = i; k < word.size(); ++k) {
    if (word[k] < '0' || word[k] > '9') return false;
    number = number * 10 + (word[k] - '0');
  }
  value = word[0] == '-' ? -number : number;
  return true;
}

// seek <name> to <ms>|start|end; a place below 0 is out of range, as the
// system's devices answer.
std::uint32_t parseSeek(const std::vector<std::string>& words, PlaybackCommand& command) {
  if (words.size() < 3) return mci_error::kMissingParameter;
  const std::string flag = asciiLower(words[2]);
  if (words.size() == 3) {
    // "seek x to" lacks its number and is answered as a bad integer, while "seek x start" is
    // accepted without the "to".
    if (flag == "to") return mci_error::kBadInteger;
    if (flag == "start") command.seekTarget = PlaybackCommand::SeekTarget::Start;
    else if (flag == "end") command.seekTarget = PlaybackCommand::SeekTarget::End;
    else return mci_error::kUnrecognizedKeyword;
    return 0;
  }
  if (words.size() > 4 || flag != "to") return mci_error::kUnrecognizedKeyword;
  const std::string target = asciiLower(words[3]);
  if (target == "start" || target == "end") {
    command.seekTarget = target == "start" ? PlaybackCommand::SeekTarget::Start
                                           : PlaybackCommand::SeekTarget::End;
    return 0;
  }
  // seekTarget is still Position from the reset. "-5" parses as a number and is then out of range,
  // whereas "5s" is a bad integer.
  if (!parseNumber(words[3], command.value)) return mci_error::kBadInteger;
  if (command.value < 0) return mci_error::kOutOfRange;
  return 0;
}

// setaudio <name> volume [to <0..1000>]
std::uint32_t parseSetAudio(const std::vector<std::string>& words, PlaybackCommand& command) {
  if (words.size() < 3) return mci_error::kMissingParameter;
  if (asciiLower(words[2]) != "volume") return mci_error::kUnrecognizedKeyword;
  // Without "to" the value stays -1, which tells this form apart from a volume of 0.
  if (words.size() == 3) return 0;
  if (words.size() != 5 || asciiLower(words[3]) != "to") return mci_error::kUnrecognizedKeyword;
  if (!parseNumber(words[4], command.value)) return mci_error::kBadInteger;
  if (command.value < 0 || command.value > 1000) return mci_error::kOutOfRange;
  return 0;
}

}  // namespace

std::uint32_t parsePlaybackCommand(const std::wstring& text, PlaybackCommand& command) {
  std::vector<std::string> words;
  if (!splitWords(text, words)) return mci_error::kNoClosingQuote;
  if (words.empty()) return mci_error::kMissingCommandString;

  const std::string verb = asciiLower(words[0]);
  // Clears whatever an earlier parse left in a reused command, such as notify or a seek target.
  command = PlaybackCommand();
  if (verb == "open") {
    command.verb = PlaybackCommand::Verb::Open;
    return parseOpen(words, command);
  }
  if (verb == "play") {
    command.verb = PlaybackCommand::Verb::Play;
  } else if (verb == "stop") {
    command.verb = PlaybackCommand::Verb::Stop;
  } else if (verb == "pause") {
    command.verb = PlaybackCommand::Verb::Pause;
  } else if (verb == "resume") {
    command.verb = PlaybackCommand::Verb::Resume;
  } else if (verb == "close") {
    command.verb = PlaybackCommand::Verb::Close;
  } else if (verb == "status") {
    command.verb = PlaybackCommand::Verb::Status;
  } else if (verb == "seek") {
    command.verb = PlaybackCommand::Verb::Seek;
  } else if (verb == "setaudio") {
    command.verb = PlaybackCommand::Verb::SetAudio;
  } else {
    return mci_error::kUnrecognizedCommand;
  }
  // Open has returned by now because its alias is the fourth word; every other verb names its
  // alias second.
  if (words.size() < 2 || words[1].empty()) return mci_error::kMissingDeviceName;
  command.alias = asciiLower(words[1]);
  if (command.verb == PlaybackCommand::Verb::Seek) return parseSeek(words, command);
  if (command.verb == PlaybackCommand::Verb::SetAudio) return parseSetAudio(words, command);

  if (command.verb == PlaybackCommand::Verb::Status) {
    if (words.size() < 3) return mci_error::kMissingParameter;
    if (words.size() > 3) return mci_error::kUnrecognizedKeyword;
    const std::string item = asciiLower(words[2]);
    if (item == "length") {
      command.item = PlaybackCommand::Item::Length;
    } else if (item == "position") {
      command.item = PlaybackCommand::Item::Position;
    } else if (item == "mode") {
      command.item = PlaybackCommand::Item::Mode;
    } else {
      return mci_error::kUnrecognizedKeyword;
    }
    return 0;
  }
  if (command.verb == PlaybackCommand::Verb::Play) {
    for (std::size_t i = 2; i < words.size(); ++i) {
      const std::string flag = asciiLower(words[i]);
      // Flags may come in either order but once each: a second "notify" fails this test and ends
      // as an unrecognized keyword.
      if (flag == "notify" && !command.notify) {
        command.notify = true;
      } else if (flag == "repeat" && !command.repeat) {
        command.repeat = true;
      } else {
        return mci_error::kUnrecognizedKeyword;
      }
    }
    return 0;
  }
  // Stop, pause, resume and close take nothing after the alias.
  if (words.size() > 2) return mci_error::kUnrecognizedKeyword;
  return 0;
}

}  // namespace velvo_platform
