#include "api/VelvoMusicWrapperImpl.h"

#include <velvomusic/host/FileHelper.h>
#include <velvomusic/host/StringConvert.h>

#include "audio/MusicOutputs.h"
#include "cache/CachePath.h"
#include "cache/CacheUpkeep.h"
#include "cache/PlayingTrack.h"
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
  const bool wasOpen = player->state() != PlayerState::Idle;
  outputs->setTrackId(id);
  // A track that streamed is no longer played: its download goes on alone.
  streamTicket.reset();
  streamedId = 0;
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

bool VelvoMusicWrapperImpl::pauseMusic() { return player->pause(); }

bool VelvoMusicWrapperImpl::resumeMusic() { return player->resume(); }

bool VelvoMusicWrapperImpl::stopPlayback() {
  streamTicket.reset();
  streamedId = 0;
  if (player->state() != PlayerState::Idle) velvo_cache::clearPlayingTrack();
  return player->stop();
}

bool VelvoMusicWrapperImpl::stopMusic() {
  // A track still arriving stops with its download: the player first, so
  // the host hears Stopped, then the download, which leaves no file.
  const std::shared_ptr<velvo_api::DownloadTicket> streaming = streamTicket.lock();
  const bool stopped = stopPlayback();
  if (streaming) streaming->cancel();
  return stopped;
}

int VelvoMusicWrapperImpl::musicLength() { return player->length(); }

int VelvoMusicWrapperImpl::musicPosition() { return player->position(); }

bool VelvoMusicWrapperImpl::closeMusic() { return stopMusic(); }

// The controls beside the virtual operations. Every wrapper a host holds
// comes from Create.
namespace {

MusicPlayer* playerOf(const VelvoMusicWrapper* wrapper) {
  const auto* impl = dynamic_cast<const VelvoMusicWrapperImpl*>(wrapper);
  return impl != nullptr ? &impl->musicPlayer() : nullptr;
}

}  // namespace

bool VelvoMusicWrapper::seekMusic(int milliseconds) {
  MusicPlayer* player = playerOf(this);
  return player != nullptr && player->seek(milliseconds);
}

bool VelvoMusicWrapper::setMusicVolume(int percent) {
  MusicPlayer* player = playerOf(this);
  return player != nullptr && player->setVolume(percent);
}

int VelvoMusicWrapper::musicVolume() const {
  MusicPlayer* player = playerOf(this);
  return player != nullptr ? player->volume() : 100;
}

void VelvoMusicWrapper::setMusicLoop(bool loop) {
  if (MusicPlayer* player = playerOf(this)) player->setLoop(loop);
}

void VelvoMusicWrapper::setPlaybackStateCallback(PlaybackStateCallback callback) {
  if (MusicPlayer* player = playerOf(this)) player->setStateCallback(std::move(callback));
}

bool VelvoMusicWrapper::setTickInterval(int milliseconds) {
  MusicPlayer* player = playerOf(this);
  return player != nullptr && player->setTickInterval(milliseconds);
}

// Decoded PCM for the host's mixer.
namespace {

velvo_audio::MusicOutputs* outputsOf(const VelvoMusicWrapper* wrapper) {
  // Every wrapper comes from Create; no dynamic_cast on the audio thread.
  const auto* impl = static_cast<const VelvoMusicWrapperImpl*>(wrapper);
  return impl != nullptr ? &impl->musicOutputs() : nullptr;
}

}  // namespace

void VelvoMusicWrapper::setMusicOutput(MusicOutput output) {
  if (velvo_audio::MusicOutputs* outputs = outputsOf(this)) outputs->setOutput(output);
}

MusicOutput VelvoMusicWrapper::musicOutput() const {
  velvo_audio::MusicOutputs* outputs = outputsOf(this);
  return outputs != nullptr ? outputs->output() : MusicOutput::Local;
}

bool VelvoMusicWrapper::setPcmFormat(const PcmFormat& format) {
  velvo_audio::MusicOutputs* outputs = outputsOf(this);
  return outputs != nullptr && outputs->setFormat(format);
}

int VelvoMusicWrapper::readMusicPcm(std::int16_t* out, int frames, std::int64_t* positionMs) {
  velvo_audio::MusicOutputs* outputs = outputsOf(this);
  return outputs != nullptr ? outputs->read(out, frames, positionMs) : 0;
}

void VelvoMusicWrapper::setPcmCallback(PcmCallback callback) {
  if (velvo_audio::MusicOutputs* outputs = outputsOf(this)) outputs->setCallback(std::move(callback));
}

bool VelvoMusicWrapper::setPublishVolume(int percent) {
  velvo_audio::MusicOutputs* outputs = outputsOf(this);
  return outputs != nullptr && outputs->setPublishVolume(percent);
}

int VelvoMusicWrapper::publishVolume() const {
  velvo_audio::MusicOutputs* outputs = outputsOf(this);
  return outputs != nullptr ? outputs->publishVolume() : 100;
}
