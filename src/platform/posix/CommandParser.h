#pragma once

#include <cstdint>
#include <string>

namespace velvo_platform {

// One command of our playback command interface, as parsed.
struct PlaybackCommand {
  enum class Verb { Open, Play, Stop, Pause, Resume, Close, Status, Seek, SetAudio };
  enum class Item { None, Length, Position, Mode };
  enum class SeekTarget { Position, Start, End };

  Verb verb = Verb::Open;
  std::string alias;  // lower case: aliases compare without regard to case
  std::string path;   // UTF-8; Open only
  bool notify = false;  // Play only
  bool repeat = false;  // Play only: start again at each end
  Item item = Item::None;  // Status only
  SeekTarget seekTarget = SeekTarget::Position;  // Seek only
  // Seek: the place in milliseconds, with SeekTarget::Position. SetAudio:
  // the volume, 0 to 1000; -1 when the command named none.
  long long value = -1;
};

// Parses `text`: words separated by white space, a word in double quotation
// marks may hold blanks; keywords compare without regard to case. Accepts
// exactly: open <path> alias <name>, play <name> [repeat] [notify], stop <name>,
// pause <name>, resume <name>, close <name>, status <name>
// length|position|mode, seek <name> to <ms>|start|end, setaudio <name>
// volume [to <0..1000>]. Returns 0 and fills `command`, or an MCI-style error
// code (mci_error) and leaves it unspecified. Pure; safe on any thread.
std::uint32_t parsePlaybackCommand(const std::wstring& text, PlaybackCommand& command);

}  // namespace velvo_platform
