#include "api/VelvoMusicWrapperImpl.h"
#include <velvomusic/host/FileHelper.h>
#include <velvomusic/host/StringConvert.h>

#include "cache/CachePath.h"
#include "player/MusicPlayer.h"

// Playback operations: host's calling thread only, one at a time. They ask
// the one player, which sends every command itself.

PlayResult VelvoMusicWrapperImpl::playMusic(std::int64_t id, const std::string& format,
                                            PlaybackTickCallback onTick, HWND window) {
  // A format that may not name a file never reaches the file system or a
  // playback command.
  if (!velvo_cache::isPlainFormat(format)) return PlayResult::NotCached;
  const std::string path = cacheFilePath(id, format);
  if (!util::FileHelper::findFile(util::stringToWString(path))) return PlayResult::NotCached;
  return player->play(id, path, std::move(onTick), window);
}

PlayResult VelvoMusicWrapperImpl::playMusic(std::int64_t id, const std::string& format,
                                            HWND window) {
  return playMusic(id, format, PlaybackTickCallback(), window);
}

bool VelvoMusicWrapperImpl::pauseMusic() { return player->pause(); }

bool VelvoMusicWrapperImpl::resumeMusic() { return player->resume(); }

bool VelvoMusicWrapperImpl::stopMusic() { return player->stop(); }

int VelvoMusicWrapperImpl::musicLength() { return player->length(); }

int VelvoMusicWrapperImpl::musicPosition() { return player->position(); }

bool VelvoMusicWrapperImpl::closeMusic() { return stopMusic(); }
