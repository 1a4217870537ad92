#include "api/VelvoMusicWrapperImpl.h"
#include <velvomusic/host/FileHelper.h>
#include <velvomusic/host/StringConvert.h>

#include "cache/CachePath.h"
#include "cache/CacheUpkeep.h"
#include "cache/PlayingTrack.h"
#include "player/CommandTable.h"
#include "player/MusicPlayer.h"
#include "player/StatusReply.h"

// Playback operations: host's calling thread only, one at a time. They act
// on the one player and send the pause, resume and status commands
// through it themselves.

namespace {

// Characters of the reply buffer of a status query.
constexpr unsigned int kStatusReplyLength = 255;

int queryStatus(MusicPlayer& player, const std::wstring& command) {
  if (player.state() == PlayerState::Idle) return 0;
  wchar_t reply[kStatusReplyLength] = {};
  if (player.sendCommand(command, reply, kStatusReplyLength) != 0) return 0;
  reply[kStatusReplyLength - 1] = L'\0';
  return velvo_player::statusReplyValue(reply);
}

}  // namespace

PlayResult VelvoMusicWrapperImpl::playMusic(std::int64_t id, const std::string& format,
                                            PlaybackTickCallback onTick, HWND window) {
  // A format that may not name a file never reaches the file system or a
  // playback command.
  if (!velvo_cache::isPlainFormat(format)) return PlayResult::NotCached;
  const std::string path = cacheFilePath(id, format);
  if (!util::FileHelper::findFile(util::stringToWString(path))) return PlayResult::NotCached;
  const bool wasOpen = player->state() != PlayerState::Idle;
  const PlayResult result = player->play(id, path, std::move(onTick), window);
  // What this player had open is stopped now; a started track is in use,
  // and playing it counts as its latest use.
  if (result == PlayResult::Started) {
    velvo_cache::setPlayingTrack(path);
    velvo_cache::recordUse(path);
  } else if (wasOpen) {
    velvo_cache::clearPlayingTrack();
  }
  return result;
}

PlayResult VelvoMusicWrapperImpl::playMusic(std::int64_t id, const std::string& format,
                                            HWND window) {
  return playMusic(id, format, PlaybackTickCallback(), window);
}

bool VelvoMusicWrapperImpl::pauseMusic() {
  if (player->state() != PlayerState::Playing) return false;
  // Recorded before the command is sent, whatever its outcome.
  player->setState(PlayerState::Paused);
  return player->sendCommand(velvo_player::pauseCommand()) == 0;
}

bool VelvoMusicWrapperImpl::resumeMusic() {
  if (player->state() != PlayerState::Paused) return false;
  return player->resume();
}

bool VelvoMusicWrapperImpl::stopMusic() {
  if (player->state() != PlayerState::Idle) velvo_cache::clearPlayingTrack();
  return player->stop();
}

int VelvoMusicWrapperImpl::musicLength() {
  return queryStatus(*player, velvo_player::lengthCommand());
}

int VelvoMusicWrapperImpl::musicPosition() {
  return queryStatus(*player, velvo_player::positionCommand());
}

bool VelvoMusicWrapperImpl::closeMusic() { return stopMusic(); }
