#include "api/VelvoMusicWrapperImpl.h"

#include "cache/CachePath.h"
#include "host/FileHelper.h"
#include "host/StringConvert.h"
#include "player/MusicPlayer.h"
#include "service/MusicHandler.h"

VelvoMusicWrapperImpl::VelvoMusicWrapperImpl()
    : handler(std::make_unique<MusicHandler>()), player(std::make_unique<MusicPlayer>()) {
  const std::string& directory = VelvoMusicWrapper::workDirectory();
  velvo_cache::setMusicDirectory(directory);
  util::FileHelper::createDirectory(util::stringToWString(directory));
}

VelvoMusicWrapperImpl::~VelvoMusicWrapperImpl() {
  handler.reset();
  player.reset();
}

std::string VelvoMusicWrapperImpl::cacheFilePath(std::int64_t id, const std::string& format) {
  return velvo_cache::cacheFilePath(id, format);
}

std::string VelvoMusicWrapperImpl::localMusicPath(std::int64_t id, const std::string& format) {
  std::string path = cacheFilePath(id, format);
  if (util::FileHelper::findFile(util::stringToWString(path))) return path;
  return std::string();
}
