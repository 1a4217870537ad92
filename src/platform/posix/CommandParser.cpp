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
  if (words.size() < 4) return mci_error::kMissingParameter;
  if (words.size() > 4 || asciiLower(words[2]) != "alias") return mci_error::kUnrecognizedKeyword;
  if (words[1].empty()) return mci_error::kMissingParameter;
  if (words[3].empty()) return mci_error::kMissingDeviceName;
  command.path = words[1];
  command.alias = asciiLower(words[3]);
  return 0;
}

}  // namespace

std::uint32_t parsePlaybackCommand(const std::wstring& text, PlaybackCommand& command) {
  std::vector<std::string> words;
  if (!splitWords(text, words)) return mci_error::kNoClosingQuote;
  if (words.empty()) return mci_error::kMissingCommandString;

  const std::string verb = asciiLower(words[0]);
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
  } else {
    return mci_error::kUnrecognizedCommand;
  }
  if (words.size() < 2 || words[1].empty()) return mci_error::kMissingDeviceName;
  command.alias = asciiLower(words[1]);

  if (command.verb == PlaybackCommand::Verb::Status) {
    if (words.size() < 3) return mci_error::kMissingParameter;
    if (words.size() > 3) return mci_error::kUnrecognizedKeyword;
    const std::string item = asciiLower(words[2]);
    if (item == "length") {
      command.item = PlaybackCommand::Item::Length;
    } else if (item == "position") {
      command.item = PlaybackCommand::Item::Position;
    } else {
      return mci_error::kUnrecognizedKeyword;
    }
    return 0;
  }
  if (command.verb == PlaybackCommand::Verb::Play && words.size() == 3 &&
      asciiLower(words[2]) == "notify") {
    command.notify = true;
    return 0;
  }
  if (words.size() > 2) return mci_error::kUnrecognizedKeyword;
  return 0;
}

}  // namespace velvo_platform
