#include "api/VelvoMusicWrapperImpl.h"

#include <type_traits>

#include <velvomusic/host/FileHelper.h>
#include <velvomusic/host/StringConvert.h>

#include "audio/MusicOutputs.h"
#include "cache/CachePath.h"
#include "http/FileRequest.h"
#include "platform/CryptoLibrary.h"
#include "player/MusicPlayer.h"
#include "service/MusicHandler.h"

// The host's callables are the very types the transport and the player
// take, so they pass through without conversion.
static_assert(std::is_same_v<DownloadProgressCallback, HttpUtils::FileProgressCallback>);
static_assert(std::is_same_v<DownloadCompleteCallback, HttpUtils::FileCompleteCallback>);
static_assert(std::is_same_v<PlaybackTickCallback, PlayerTickCallback>);

VelvoMusicWrapperImpl::VelvoMusicWrapperImpl()
    : handler(std::make_shared<MusicHandler>()),
      outputs(std::make_shared<velvo_audio::MusicOutputs>()),
      // Every command goes through the outputs, which pass a Local track's
      // on to the system's device unchanged.
      player(std::make_unique<MusicPlayer>(
          [outputs = outputs](const std::wstring& command, wchar_t* reply, unsigned int replyLength,
                              HWND window) { return outputs->send(command, reply, replyLength, window); })) {
  // Before any thread of ours uses OpenSSL: no exit-time clean-up of it.
  velvo_platform::settleCryptoLibrary();
  const std::string& directory = VelvoMusicWrapper::workDirectory();
  velvo_cache::setMusicDirectory(directory);
  util::FileHelper::createDirectory(util::stringToWString(directory));
}

VelvoMusicWrapperImpl::~VelvoMusicWrapperImpl() {
  handler.reset();
  player.reset();
  outputs.reset();
}

std::string VelvoMusicWrapperImpl::cacheFilePath(std::int64_t id, const std::string& format) {
  return velvo_cache::cacheFilePath(id, format);
}

std::string VelvoMusicWrapperImpl::localMusicPath(std::int64_t id, const std::string& format) {
  if (!velvo_cache::isPlainFormat(format)) return std::string();
  std::string path = cacheFilePath(id, format);
  if (util::FileHelper::findFile(util::stringToWString(path))) return path;
  return std::string();
}
