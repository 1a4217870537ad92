#include "cache/CachedTrack.h"

#include <velvomusic/host/FileHelper.h>
#include <velvomusic/host/StringConvert.h>

#include "cache/CachePath.h"

namespace velvo_cache {

bool isCached(std::int64_t id, const std::string& format) {
  if (!isPlainFormat(format)) return false;
  return util::FileHelper::findFile(util::stringToWString(cacheFilePath(id, format)));
}

}  // namespace velvo_cache
