#include "player/MusicPlayer.h"

#include <optional>
#include <utility>

#include "platform/MciCommand.h"
#include "platform/PlayablePath.h"
#include "player/CommandTable.h"
#include "player/StatusReply.h"

namespace {

// Characters of the reply buffer of a status query.
constexpr unsigned int kStatusReplyLength = 255;

}  // namespace

MusicPlayer::MusicPlayer()
    : MusicPlayer([](const std::wstring& command, wchar_t* reply, unsigned int replyLength,
                     HWND window) {
        return velvo_platform::sendPlaybackCommand(command.c_str(), reply, replyLength, window);
      }) {}

MusicPlayer::MusicPlayer(PlaybackCommandSender commandSender)
    : sender(std::move(commandSender)) {}

MusicPlayer::~MusicPlayer() {
  timer.stop();
  PlayerTickCallback released = clearTrack();
}

PlayerState MusicPlayer::state() const { return playerState; }

std::uint32_t MusicPlayer::sendCommand(const std::wstring& command, wchar_t* reply,
                                       unsigned int replyLength, HWND window) {
  return sender(command, reply, replyLength, window);
}

std::int64_t MusicPlayer::currentTrack() const {
  std::lock_guard<std::mutex> lock(trackLock);
  return currentId;
}

PlayerTickCallback MusicPlayer::clearTrack() {
  std::lock_guard<std::mutex> lock(trackLock);
  PlayerTickCallback old = std::move(tickCallback);
  tickCallback = nullptr;
  currentId = 0;
  ++generation;
  return old;
}

PlayResult MusicPlayer::play(std::int64_t id, const std::string& path,
                             PlayerTickCallback onTick, HWND window) {
  if (id == currentTrack()) {
    stop();
    return PlayResult::Stopped;
  }
  if (playerState != PlayerState::Idle) stop();

  bool succeeded = false;
  // The device may take the file only under its short name, or not at all
  // (a path too long for it); a quotation mark would end the quoted path
  // early and let the rest of the path become words of the command.
  const std::optional<std::string> devicePath = velvo_platform::playablePath(path);
  if (devicePath && devicePath->find('"') == std::string::npos) {
    succeeded = sendCommand(velvo_player::openCommand(*devicePath)) == 0;
    if (succeeded) {
      succeeded = sendCommand(velvo_player::playCommand(), nullptr, 0, window) == 0;
      if (succeeded) {
        playerState = PlayerState::Playing;
        std::lock_guard<std::mutex> lock(trackLock);
        currentId = id;
        tickCallback = std::move(onTick);
        ++generation;
      } else {
        // Left open, the alias would stay taken and every later open fail.
        sendCommand(velvo_player::closeCommand());
        playerState = PlayerState::Idle;
      }
    } else {
      playerState = PlayerState::Idle;
    }
  }

  bool ticking = false;
  {
    std::lock_guard<std::mutex> lock(trackLock);
    ticking = static_cast<bool>(tickCallback);
  }
  if (ticking) {
    timer.start([this] { tick(); });
  } else {
    PlayerTickCallback released = clearTrack();
    timer.stop();
  }
  return succeeded ? PlayResult::Started : PlayResult::Failed;
}

bool MusicPlayer::stop() {
  {
    PlayerTickCallback released = clearTrack();
  }
  // The timer's last run finds no tick callable and does nothing.
  timer.stop();
  if (playerState == PlayerState::Idle) return false;
  playerState = PlayerState::Idle;
  return sendCommand(velvo_player::closeCommand()) == 0;
}

bool MusicPlayer::resume() {
  if (playerState != PlayerState::Paused) return false;
  if (sendCommand(velvo_player::resumeCommand()) != 0) return false;
  playerState = PlayerState::Playing;
  return true;
}

bool MusicPlayer::pause() {
  if (playerState != PlayerState::Playing) return false;
  // Recorded before the command is sent, whatever its outcome.
  playerState = PlayerState::Paused;
  return sendCommand(velvo_player::pauseCommand()) == 0;
}

int MusicPlayer::queryStatus(const std::wstring& command) {
  if (playerState == PlayerState::Idle) return 0;
  wchar_t reply[kStatusReplyLength] = {};
  if (sendCommand(command, reply, kStatusReplyLength) != 0) return 0;
  reply[kStatusReplyLength - 1] = L'\0';
  return velvo_player::statusReplyValue(reply);
}

int MusicPlayer::length() { return queryStatus(velvo_player::lengthCommand()); }

int MusicPlayer::position() { return queryStatus(velvo_player::positionCommand()); }

void MusicPlayer::tick() {
  PlayerTickCallback callback;
  std::int64_t id = 0;
  std::uint64_t calledGeneration = 0;
  {
    std::lock_guard<std::mutex> lock(trackLock);
    if (!tickCallback) return;
    callback = tickCallback;
    id = currentId;
    calledGeneration = generation;
  }
  bool done = false;
  try {
    done = callback(id);
  } catch (...) {
    // An exception must not leave the timer's thread; it asks for nothing.
    done = false;
  }
  if (!done) return;
  PlayerTickCallback released;
  {
    std::lock_guard<std::mutex> lock(trackLock);
    // Replaced or cleared by the host meanwhile: the host's stop or play
    // handles the timer.
    if (generation != calledGeneration) return;
    released = std::move(tickCallback);
    tickCallback = nullptr;
    currentId = 0;
    ++generation;
  }
  // Last use of this player on the worker: the owner may destroy it as
  // soon as the timer is marked stopped.
  timer.stop();
}
