/*
 * Runs text playback commands on open audio devices and answers with an MCI-style error code, 0
 * for success. sendPlaybackCommand parses the text and passes it to dispatch, which has an open
 * make a new device and looks up the alias for the other verbs. AliasRegistry hands devices out as
 * shared pointers, so a device found for one command stays alive until that command returns, even
 * if another thread closes the alias meanwhile. Status answers go into the caller's buffer through
 * writeReply.
 */
#include "platform/MciCommand.h"

#include <memory>
#include <string>

#include <velvomusic/platform/PlaybackNotification.h>

#include "base/AsciiCase.h"
#include "platform/posix/AliasRegistry.h"
#include "platform/posix/CommandParser.h"
#include "platform/posix/GstPlaybackDevice.h"
#include "platform/posix/MciErrors.h"
#include "platform/posix/NotificationDispatch.h"

namespace velvo_platform {
namespace {

// The device the file's extension picks, as the system interface picks its
// device by the extension; false for an extension that names none.
bool deviceForExtension(const std::string& path, GstPlaybackDevice::Kind& kind) {
  static const char* const kExtensions[] = {"wav", "mp3", "flac", "ogg"};
  const auto slash = path.find_last_of('/');
  const auto dot = path.find_last_of('.');
  // A dot in a folder name does not count: in "/a.b/song" the last dot stands before the last
  // slash, so the file has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  const std::string extension = velvo::base::asciiLower(path.substr(dot + 1));
  for (const char* known : kExtensions) {
    if (extension == known) {
      kind = extension == "wav" ? GstPlaybackDevice::Kind::WaveAudio
                                : GstPlaybackDevice::Kind::MpegVideo;
      return true;
    }
  }
  return false;
}

std::uint32_t openAlias(const PlaybackCommand& command) {
  GstPlaybackDevice::Kind kind = GstPlaybackDevice::Kind::MpegVideo;
  if (!deviceForExtension(command.path, kind)) return mci_error::kExtensionNotFound;
  AliasRegistry& registry = AliasRegistry::instance();
  // The alias is reserved before the open, which can wait seconds for the preroll, so a duplicate
  // is refused before any pipeline is built. A failed open gives the name back.
  if (!registry.reserve(command.alias)) return mci_error::kDuplicateAlias;
  std::shared_ptr<GstPlaybackDevice> device;
  const std::uint32_t error = GstPlaybackDevice::open(command.path, kind, device);
  if (error != 0) {
    registry.release(command.alias);
    return error;
  }
  registry.fill(command.alias, std::move(device));
  return 0;
}

std::uint32_t playAlias(GstPlaybackDevice& device, bool notify, bool repeat, HWND window) {
  // waveaudio's play takes no repeat.
  if (repeat && device.kind() == GstPlaybackDevice::Kind::WaveAudio) {
    return mci_error::kUnrecognizedCommand;
  }
  PendingNotification notification;
  // Without a window, a handler or a request to notify, the notification stays empty; play still
  // takes it and ends the one before.
  if (notify && window != nullptr && window->onPlaybackEnd) {
    // Done before the play, so a failure here leaves the track and its pending notification as
    // they were.
    if (!ensureNotificationThread()) return mci_error::kOutOfMemory;
    notification.window = window;
    notification.handler = window->onPlaybackEnd;
  }
  return device.play(std::move(notification), repeat);
}

std::uint32_t writeReply(const std::wstring& text, wchar_t* reply, unsigned int replyLength) {
  // The terminator needs room too: "playing" takes 8 characters, so a replyLength of 7 is refused
  // and no part of the text is written.
  if (reply == nullptr || text.size() + 1 > replyLength) return mci_error::kParamOverflow;
  text.copy(reply, text.size());
  reply[text.size()] = L'\0';
  return 0;
}

std::uint32_t dispatch(const PlaybackCommand& command, wchar_t* reply, unsigned int replyLength,
                       HWND window) {
  using Verb = PlaybackCommand::Verb;
  if (command.verb == Verb::Open) return openAlias(command);
  if (command.verb == Verb::Close) {
    // The alias leaves the registry before the device closes, so a later command does not find a
    // device that is shutting down.
    std::shared_ptr<GstPlaybackDevice> device = AliasRegistry::instance().remove(command.alias);
    if (!device) return mci_error::kInvalidDeviceName;
    device->close();
    return 0;
  }
  std::shared_ptr<GstPlaybackDevice> device = AliasRegistry::instance().find(command.alias);
  // The system interface takes a name that is no open alias for a file to
  // open by itself, and finds no device for a name without an extension;
  // setaudio, which its generic command table lacks, it does not know.
  if (!device) {
    return command.verb == Verb::SetAudio ? mci_error::kUnrecognizedCommand
                                          : mci_error::kExtensionNotFound;
  }
  switch (command.verb) {
    case Verb::Play:
      return playAlias(*device, command.notify, command.repeat, window);
    case Verb::Stop:
      return device->stop();
    case Verb::Pause:
      return device->pause();
    case Verb::Resume:
      return device->resume();
    case Verb::Seek: {
      using Target = GstPlaybackDevice::SeekTarget;
      const Target target = command.seekTarget == PlaybackCommand::SeekTarget::Start ? Target::Start
                            : command.seekTarget == PlaybackCommand::SeekTarget::End
                                ? Target::End
                                : Target::Position;
      // The device uses `value` only for Position; for Start and End it works out the place
      // itself.
      return device->seek(target, command.value);
    }
    case Verb::SetAudio:
      if (device->kind() == GstPlaybackDevice::Kind::WaveAudio) {
        return mci_error::kUnrecognizedCommand;
      }
      // A negative value succeeds without touching the volume.
      return command.value < 0 ? 0 : device->setVolume(static_cast<int>(command.value));
    case Verb::Status: {
      if (command.item == PlaybackCommand::Item::Mode) {
        const std::string mode = device->mode();
        // The mode names are plain ASCII, so widening them one char at a time keeps the text
        // right.
        return writeReply(std::wstring(mode.begin(), mode.end()), reply, replyLength);
      }
      std::int64_t value = 0;
      // An item other than Mode or Length is answered with the position.
      const std::uint32_t error = command.item == PlaybackCommand::Item::Length
                                      ? device->lengthMs(value)
                                      : device->positionMs(value);
      return error != 0 ? error : writeReply(std::to_wstring(value), reply, replyLength);
    }
    default:
      // Open and Close have returned before the switch and do not get here.
      return mci_error::kInternal;
  }
}

}  // namespace

std::uint32_t sendPlaybackCommand(const wchar_t* command, wchar_t* reply,
                                  unsigned int replyLength, HWND window) {
  try {
    // Emptied first, so after an error the caller finds an empty reply and not an earlier answer.
    if (reply != nullptr && replyLength > 0) reply[0] = L'\0';
    if (command == nullptr) return mci_error::kMissingCommandString;
    PlaybackCommand parsed;
    const std::uint32_t error = parsePlaybackCommand(command, parsed);
    if (error != 0) {
      // waveaudio knows no setaudio at all, whatever its words.
      if (parsed.verb == PlaybackCommand::Verb::SetAudio && !parsed.alias.empty()) {
        // For an unknown alias or an mpegvideo device the parser's own error stands.
        std::shared_ptr<GstPlaybackDevice> device = AliasRegistry::instance().find(parsed.alias);
        if (device && device->kind() == GstPlaybackDevice::Kind::WaveAudio) {
          return mci_error::kUnrecognizedCommand;
        }
      }
      return error;
    }
    return dispatch(parsed, reply, replyLength, window);
  } catch (...) {
    // No exception leaves this function: whatever was thrown, not just a failed allocation, is
    // reported as out of memory.
    return mci_error::kOutOfMemory;
  }
}

}  // namespace velvo_platform
