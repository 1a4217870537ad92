#include "platform/MciCommand.h"

#include <memory>
#include <string>

#include <velvomusic/platform/PlaybackNotification.h>

#include "platform/posix/AliasRegistry.h"
#include "platform/posix/CommandParser.h"
#include "platform/posix/GstPlaybackDevice.h"
#include "platform/posix/MciErrors.h"
#include "platform/posix/NotificationDispatch.h"

namespace velvo_platform {
namespace {

// Whether the file's extension names a format our device plays. The system
// interface picks its device by the extension, and refuses a file whose
// extension names none.
bool hasPlayableExtension(const std::string& path) {
  static const char* const kExtensions[] = {"wav", "mp3", "flac", "ogg"};
  const auto slash = path.find_last_of('/');
  const auto dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  std::string extension = path.substr(dot + 1);
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const char* known : kExtensions) {
    if (extension == known) return true;
  }
  return false;
}

std::uint32_t openAlias(const PlaybackCommand& command) {
  if (!hasPlayableExtension(command.path)) return mci_error::kExtensionNotFound;
  AliasRegistry& registry = AliasRegistry::instance();
  if (!registry.reserve(command.alias)) return mci_error::kDuplicateAlias;
  std::shared_ptr<GstPlaybackDevice> device;
  const std::uint32_t error = GstPlaybackDevice::open(command.path, device);
  if (error != 0) {
    registry.release(command.alias);
    return error;
  }
  registry.fill(command.alias, std::move(device));
  return 0;
}

std::uint32_t playAlias(GstPlaybackDevice& device, bool notify, HWND window) {
  PendingNotification notification;
  if (notify && window != nullptr && window->onPlaybackEnd) {
    if (!ensureNotificationThread()) return mci_error::kOutOfMemory;
    notification.window = window;
    notification.handler = window->onPlaybackEnd;
  }
  return device.play(std::move(notification));
}

std::uint32_t writeReply(std::int64_t value, wchar_t* reply, unsigned int replyLength) {
  const std::wstring text = std::to_wstring(value);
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
    std::shared_ptr<GstPlaybackDevice> device = AliasRegistry::instance().remove(command.alias);
    if (!device) return mci_error::kInvalidDeviceName;
    device->close();
    return 0;
  }
  std::shared_ptr<GstPlaybackDevice> device = AliasRegistry::instance().find(command.alias);
  // The system interface takes a name that is no open alias for a file to
  // open by itself, and finds no device for a name without an extension.
  if (!device) return mci_error::kExtensionNotFound;
  switch (command.verb) {
    case Verb::Play:
      return playAlias(*device, command.notify, window);
    case Verb::Stop:
      return device->stop();
    case Verb::Pause:
      return device->pause();
    case Verb::Resume:
      return device->resume();
    case Verb::Status: {
      std::int64_t value = 0;
      const std::uint32_t error = command.item == PlaybackCommand::Item::Length
                                      ? device->lengthMs(value)
                                      : device->positionMs(value);
      return error != 0 ? error : writeReply(value, reply, replyLength);
    }
    default:
      return mci_error::kInternal;
  }
}

}  // namespace

std::uint32_t sendPlaybackCommand(const wchar_t* command, wchar_t* reply,
                                  unsigned int replyLength, HWND window) {
  try {
    if (reply != nullptr && replyLength > 0) reply[0] = L'\0';
    if (command == nullptr) return mci_error::kMissingCommandString;
    PlaybackCommand parsed;
    const std::uint32_t error = parsePlaybackCommand(command, parsed);
    if (error != 0) return error;
    return dispatch(parsed, reply, replyLength, window);
  } catch (...) {
    return mci_error::kOutOfMemory;
  }
}

}  // namespace velvo_platform
