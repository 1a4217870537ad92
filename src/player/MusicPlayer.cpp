#include "player/MusicPlayer.h"

#include <chrono>
#include <optional>
#include <utility>

#include "platform/MciCommand.h"
#include "platform/OutputVolume.h"
#include "platform/PlayablePath.h"
#include "player/CommandTable.h"
#include "player/LingeringTrack.h"
#include "player/StatusReply.h"

namespace {

// Characters of the reply buffer of a status query.
constexpr unsigned int kStatusReplyLength = 255;

// The device's notification statuses (MM_MCINOTIFY's wParam).
constexpr unsigned kEndSuccessful = 1;
constexpr unsigned kEndFailure = 8;
// What a device without the setaudio command answers it.
constexpr std::uint32_t kUnrecognizedCommand = 261;

// No command was sent (a path the player refuses).
constexpr std::uint32_t kNoCommandSent = 0xFFFFFFFFu;

std::string errorText(std::uint32_t code) {
  std::string text = velvo_platform::playbackErrorText(code);
  return text.empty() ? "playback device error " + std::to_string(code) : text;
}

}  // namespace

MusicPlayer::MusicPlayer()
    : MusicPlayer([](const std::wstring& command, wchar_t* reply, unsigned int replyLength,
                     HWND window) {
        return velvo_platform::sendPlaybackCommand(command.c_str(), reply, replyLength, window);
      }) {}

MusicPlayer::MusicPlayer(PlaybackCommandSender commandSender)
    : sender(std::move(commandSender)) {
  waitLink->reporter = &reporter;
  // Lets go of the tracks earlier players left that have ended since.
  velvo_player::lingering::waitUntilNone(std::chrono::steady_clock::now());
  route->retarget([this] {
    route->setTargetLocked(
        [this](unsigned status, std::intptr_t tag) { return onDeviceEnd(status, tag); });
  });
  std::shared_ptr<velvo_player::EndRoute> ends = route;
  relay = velvo_platform::makePlaybackRelay(
      [ends](unsigned status, std::intptr_t tag) { ends->deliver(status, tag); });
}

MusicPlayer::~MusicPlayer() {
  {
    std::lock_guard<std::mutex> lock(life->guard);
    life->alive = false;
  }
  {
    std::lock_guard<std::mutex> lock(waitLink->guard);
    waitLink->reporter = nullptr;
  }
  // A tick callable that runs is not waited for: its task finds the
  // player gone once it returns.
  timer.abandon();
  PlayerTickCallback released = clearTrack();
  leaveTrack();
}

void MusicPlayer::leaveTrack() {
  // Under the route's guard: no end is handled while the track changes hands.
  std::unique_ptr<velvo_platform::PlaybackRelay> unused;
  onDevice([this, &unused] {
    route->retarget([this, &unused] {
      route->setTargetLocked(nullptr);
      std::lock_guard<std::mutex> lock(deviceLock);
      bool handedOver = false;
      if (playerState == PlayerState::Playing && relay && !owedEnds.empty()) {
        looping = false;
        // A repeating play never ends by itself: one that ends replaces it.
        const bool ends = !playRepeats || playLocked(true) == 0;
        if (ends) {
          handedOver = velvo_player::lingering::adopt(std::move(relay), route, sender,
                                                      owedEnds.size());
        }
      }
      if (!handedOver && playerState != PlayerState::Idle) {
        sendCommand(velvo_player::closeCommand());
      }
      playerState = PlayerState::Idle;
      hostReporter = nullptr;
      // Let go of unlocked, after the task: a relay's destructor may wait.
      unused = std::move(relay);
    });
  });
  unused.reset();
}

PlayerState MusicPlayer::state() const {
  std::lock_guard<std::mutex> lock(deviceLock);
  return playerState;
}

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

void MusicPlayer::cutWaitLinkLocked() {
  {
    std::lock_guard<std::mutex> lock(waitLink->guard);
    ++waitLink->token;
  }
  reporter.forgetWaiting();
  streamFile = nullptr;
}

PlayResult MusicPlayer::play(std::int64_t id, const std::string& path,
                             PlayerTickCallback onTick, HWND window,
                             std::shared_ptr<velvo_platform::ArrivingFile> arriving) {
  const velvo_player::StateReporter::Hold held(reporter);
  if (id == currentTrack()) {
    stop();
    return PlayResult::Stopped;
  }
  if (state() != PlayerState::Idle) stop();
  if (arriving) {
    std::uint64_t token = 0;
    {
      std::lock_guard<std::mutex> lock(waitLink->guard);
      token = ++waitLink->token;
    }
    std::weak_ptr<WaitLink> weak = waitLink;
    arriving->setWaitingObserver([weak, token](bool waiting) {
      const std::shared_ptr<WaitLink> link = weak.lock();
      if (!link) return;
      std::lock_guard<std::mutex> lock(link->guard);
      if (link->reporter != nullptr && link->token == token) link->reporter->buffering(waiting);
    });
  }
  bool succeeded = false;
  // The device may take the file only under its short name, or not at all
  // (a path too long for it).
  const std::optional<std::string> devicePath = velvo_platform::playablePath(path);
  onDevice([&] {
    std::lock_guard<std::mutex> lock(deviceLock);
    std::uint32_t error = kNoCommandSent;
    // A quotation mark would end the quoted path early and let the rest of
    // the path become words of the command.
    if (devicePath && devicePath->find('"') == std::string::npos) {
      streamFile = arriving;
      error = sendCommand(velvo_player::openCommand(*devicePath));
      if (error == 0) {
        if (volumePercent != 100 || outputVolumeChanged) applyVolumeLocked();
        hostWindow = window;
        hostReporter = velvo_platform::hostEndReporter(window);
        resumeByPlay = false;
        resumeReplaces = false;
        repeatRefused = false;
        error = playLocked(false);
        if (error == 0) {
          playerState = PlayerState::Playing;
          succeeded = true;
          std::lock_guard<std::mutex> track(trackLock);
          currentId = id;
          tickCallback = std::move(onTick);
          ++generation;
        } else {
          // Left open, the alias would stay taken and every later open fail.
          cutWaitLinkLocked();
          sendCommand(velvo_player::closeCommand());
          playerState = PlayerState::Idle;
        }
      } else {
        cutWaitLinkLocked();
        playerState = PlayerState::Idle;
      }
    }
    if (succeeded) {
      reporter.report(PlaybackState::Playing);
    } else {
      reporter.report(PlaybackState::Failed,
                      error != kNoCommandSent ? errorText(error)
                      : devicePath ? std::string("the path holds a double quotation mark")
                                   : std::string("the path is too long for the playback device and has no short form"));
    }
  });

  bool ticking = false;
  {
    std::lock_guard<std::mutex> lock(trackLock);
    ticking = static_cast<bool>(tickCallback);
  }
  if (ticking) {
    timer.start([this, alive = life] { tick(this, alive); });
  } else {
    PlayerTickCallback released = clearTrack();
    timer.stop();
  }
  return succeeded ? PlayResult::Started : PlayResult::Failed;
}

std::uint32_t MusicPlayer::playLocked(bool replacing) {
  const bool hadLive = replacing && !owedEnds.empty();
  HWND target = relay ? relay->window() : hostWindow;
  std::uint32_t error = kUnrecognizedCommand;
  bool repeat = false;
  // Without the relay no end is heard, so no loop either.
  if (looping && relay && !repeatRefused) {
    error = sendCommand(velvo_player::repeatPlayCommand(), nullptr, 0, target);
    repeat = error == 0;
    if (error == kUnrecognizedCommand) repeatRefused = true;
  }
  if (error == kUnrecognizedCommand) error = sendCommand(velvo_player::playCommand(), nullptr, 0, target);
  if (error != 0 || !relay) return error;
  playRepeats = repeat;
  // A play the device took owes exactly one end; a refused one none. The
  // play it replaced ends now (superseded or aborted) unheard.
  owedEnds.push_back(OwedEnd{hostReporter, false});
  if (hadLive) owedEnds[owedEnds.size() - 2].swallowed = true;
  return 0;
}

void MusicPlayer::swallowLiveEndLocked() {
  if (!owedEnds.empty()) owedEnds.back().swallowed = true;
}

bool MusicPlayer::stop() {
  const velvo_player::StateReporter::Hold held(reporter);
  {
    PlayerTickCallback released = clearTrack();
  }
  // The timer's last run finds no tick callable and does nothing.
  timer.stop();
  bool closed = false;
  onDevice([&] {
    std::lock_guard<std::mutex> lock(deviceLock);
    closed = closeLocked();
  });
  return closed;
}

bool MusicPlayer::closeLocked() {
  if (playerState == PlayerState::Idle) return false;
  playerState = PlayerState::Idle;
  resumeByPlay = false;
  resumeReplaces = false;
  // The close ends a read that waits: the host hears Stopped, not Playing.
  cutWaitLinkLocked();
  // The live play's Aborted reaches the host through the relay.
  const bool closed = sendCommand(velvo_player::closeCommand()) == 0;
  hostReporter = nullptr;
  hostWindow = nullptr;
  reporter.report(PlaybackState::Stopped);
  return closed;
}

bool MusicPlayer::resume() {
  const velvo_player::StateReporter::Hold held(reporter);
  bool resumed = false;
  onDevice([&] { resumed = resumeLocked(); });
  return resumed;
}

bool MusicPlayer::resumeLocked() {
  std::lock_guard<std::mutex> lock(deviceLock);
  if (playerState != PlayerState::Paused) return false;
  if (resumeByPlay) {
    if (playLocked(resumeReplaces) != 0) return false;
    resumeByPlay = false;
    resumeReplaces = false;
  } else if (sendCommand(velvo_player::resumeCommand()) != 0) {
    return false;
  }
  playerState = PlayerState::Playing;
  reporter.report(PlaybackState::Playing);
  return true;
}

bool MusicPlayer::pause() {
  const velvo_player::StateReporter::Hold held(reporter);
  bool paused = false;
  onDevice([&] { paused = pauseLocked(); });
  return paused;
}

bool MusicPlayer::pauseLocked() {
  std::lock_guard<std::mutex> lock(deviceLock);
  if (playerState != PlayerState::Playing) return false;
  // Recorded before the command is sent, whatever its outcome.
  playerState = PlayerState::Paused;
  reporter.report(PlaybackState::Paused);
  return sendCommand(velvo_player::pauseCommand()) == 0;
}

bool MusicPlayer::seek(int milliseconds) {
  const velvo_player::StateReporter::Hold held(reporter);
  bool moved = false;
  onDevice([&] { moved = seekLocked(milliseconds); });
  return moved;
}

bool MusicPlayer::seekLocked(int milliseconds) {
  std::lock_guard<std::mutex> lock(deviceLock);
  if (playerState == PlayerState::Idle) return false;
  int length = 0;
  if (!queryStatusLocked(velvo_player::lengthCommand(), length)) return false;
  const int place = milliseconds < 0 ? 0 : milliseconds > length ? length : milliseconds;
  // The seek ends what the live play owes; the play that follows owes the
  // host's one end instead.
  swallowLiveEndLocked();
  const bool moved = sendCommand(velvo_player::seekCommand(place)) == 0;
  if (playerState == PlayerState::Paused) {
    // A seek leaves the device stopped (a refused one may have too): only
    // a play goes on from there.
    resumeByPlay = true;
    resumeReplaces = false;
    return moved;
  }
  const std::uint32_t error = playLocked(false);
  if (error != 0) {
    // The seek stopped the device and it would not play on: the track
    // stands there like a paused one, and the host hears why.
    playerState = PlayerState::Paused;
    resumeByPlay = true;
    resumeReplaces = false;
    reporter.report(PlaybackState::Failed, errorText(error));
    return false;
  }
  resumeByPlay = false;
  reporter.report(PlaybackState::Playing);
  return moved;
}

bool MusicPlayer::setVolume(int percent) {
  if (percent < 0 || percent > 100) return false;
  bool applied = false;
  onDevice([&] {
    std::lock_guard<std::mutex> lock(deviceLock);
    volumePercent = percent;
    applied = playerState == PlayerState::Idle || applyVolumeLocked();
  });
  return applied;
}

int MusicPlayer::volume() const {
  std::lock_guard<std::mutex> lock(deviceLock);
  return volumePercent;
}

bool MusicPlayer::applyVolumeLocked() {
  const std::uint32_t error = sendCommand(velvo_player::volumeCommand(volumePercent * 10));
  if (error == 0) {
    // The track's own volume does it: the process's output goes back to full.
    if (outputVolumeChanged && velvo_platform::setOutputVolume(100)) outputVolumeChanged = false;
    return true;
  }
  if (error != kUnrecognizedCommand) return false;
  outputVolumeChanged = true;
  return velvo_platform::setOutputVolume(volumePercent);
}

void MusicPlayer::setLoop(bool loop) {
  onDevice([&] {
    std::lock_guard<std::mutex> lock(deviceLock);
    if (looping == loop) return;
    looping = loop;
    // A device that repeats by itself is told at once: a repeating play
    // replaced by a plain one (or the reverse) goes on from where it is.
    const bool wanted = loop && !repeatRefused;
    if (!relay || wanted == playRepeats) return;
    if (playerState == PlayerState::Playing) {
      playLocked(true);
    } else if (playerState == PlayerState::Paused && !resumeByPlay) {
      resumeByPlay = true;
      resumeReplaces = true;
    }
  });
}

bool MusicPlayer::loop() const {
  std::lock_guard<std::mutex> lock(deviceLock);
  return looping;
}

void MusicPlayer::setStateCallback(PlaybackStateCallback callback) {
  reporter.setCallback(std::move(callback));
}

bool MusicPlayer::setTickInterval(int milliseconds) {
  if (milliseconds < 100 || milliseconds > 1000) return false;
  timer.setInterval(milliseconds);
  return true;
}

velvo_player::EndRoute::FollowUp MusicPlayer::onDeviceEnd(unsigned status, std::intptr_t tag) {
  std::function<void(unsigned, std::intptr_t)> toHost;
  {
    std::lock_guard<std::mutex> lock(deviceLock);
    if (owedEnds.empty()) return nullptr;
    OwedEnd end = std::move(owedEnds.front());
    owedEnds.pop_front();
    if (end.swallowed) return nullptr;
    const bool live = owedEnds.empty() && playerState != PlayerState::Idle;
    if (live && status == kEndSuccessful && looping && playerState == PlayerState::Playing) {
      // Straight back to the start; the host hears no end.
      std::uint32_t error = sendCommand(velvo_player::seekCommand(0));
      if (error == 0) error = playLocked(false);
      if (error == 0) return nullptr;
      reporter.report(PlaybackState::Failed, errorText(error));
    } else if (live && status == kEndSuccessful) {
      reporter.report(PlaybackState::Completed);
    } else if (live && status == kEndFailure) {
      reporter.report(PlaybackState::Failed, streamFile && streamFile->failed()
                                                 ? streamFile->failureReason()
                                                 : std::string("the playback device failed while playing"));
    }
    toHost = std::move(end.toHost);
    // The live play has had its one end: the host's callable (and what it
    // holds) is let go now, not only when the track is closed.
    if (live) hostReporter = nullptr;
  }
  if (!toHost) return nullptr;
  // Made by the route with no lock held: the host's callable may call this
  // player, or destroy it; the call holds nothing of the player.
  return [call = std::move(toHost), status, tag] { call(status, tag); };
}

bool MusicPlayer::queryStatusLocked(const std::wstring& command, int& value) {
  wchar_t reply[kStatusReplyLength] = {};
  if (sendCommand(command, reply, kStatusReplyLength) != 0) return false;
  reply[kStatusReplyLength - 1] = L'\0';
  value = velvo_player::statusReplyValue(reply);
  return true;
}

int MusicPlayer::queryStatus(const std::wstring& command) {
  int value = 0;
  onDevice([&] {
    std::lock_guard<std::mutex> lock(deviceLock);
    if (playerState == PlayerState::Idle || !queryStatusLocked(command, value)) value = 0;
  });
  return value;
}

void MusicPlayer::onDevice(const std::function<void()>& task) {
  if (relay) {
    relay->run(task);
  } else {
    task();
  }
}

int MusicPlayer::bufferedMs() {
  int value = 0;
  onDevice([&] {
    std::lock_guard<std::mutex> lock(deviceLock);
    if (playerState == PlayerState::Idle) return;
    if (queryStatusLocked(velvo_player::bufferedCommand(), value)) return;
    // A device without the query plays whole files: the rest is there.
    int length = 0;
    int position = 0;
    value = 0;
    if (queryStatusLocked(velvo_player::lengthCommand(), length) &&
        queryStatusLocked(velvo_player::positionCommand(), position) && length > position) {
      value = length - position;
    }
  });
  return value;
}

int MusicPlayer::length() { return queryStatus(velvo_player::lengthCommand()); }

int MusicPlayer::position() { return queryStatus(velvo_player::positionCommand()); }

void MusicPlayer::tick(MusicPlayer* self, const std::shared_ptr<Life>& alive) {
  PlayerTickCallback callback;
  std::int64_t id = 0;
  std::uint64_t calledGeneration = 0;
  {
    std::lock_guard<std::mutex> living(alive->guard);
    if (!alive->alive) return;
    std::lock_guard<std::mutex> lock(self->trackLock);
    if (!self->tickCallback) return;
    callback = self->tickCallback;
    id = self->currentId;
    calledGeneration = self->generation;
  }
  bool done = false;
  try {
    done = callback(id);
  } catch (...) {
    // An exception must not leave the timer's thread; it asks for nothing.
    done = false;
  }
  // The callable may have destroyed the player: its copy goes first, then
  // the player is touched only while it is known to exist.
  callback = nullptr;
  if (!done) return;
  PlayerTickCallback released;
  std::lock_guard<std::mutex> living(alive->guard);
  if (!alive->alive) return;
  {
    std::lock_guard<std::mutex> lock(self->trackLock);
    // Replaced or cleared by the host meanwhile: the host's stop or play
    // handles the timer.
    if (self->generation != calledGeneration) return;
    released = std::move(self->tickCallback);
    self->tickCallback = nullptr;
    self->currentId = 0;
    ++self->generation;
  }
  // Last use of this player on the worker: the owner may destroy it as
  // soon as the timer is marked stopped.
  self->timer.stop();
}
