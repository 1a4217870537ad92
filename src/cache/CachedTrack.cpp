#include "cache/CachedTrack.h"

#include <velvomusic/host/FileHelper.h>
#include <velvomusic/host/StringConvert.h>

#include "cache/CachePath.h"

namespace velvo_cache {

bool isCached(std::int64_t id, const std::string& format) {
  if (!isPlainFormat(format)) return false;
  return util::FileHelper::findFile(util::stringToWString(cacheFilePath(id, format)));
}

CachedTracksNow::CachedTracksNow() : tracks(tracksInMusicFolder()) {}

bool CachedTracksNow::contains(std::int64_t id, const std::string& format) const {
  if (!isPlainFormat(format)) return false;
  // No format: the path ends in "." and Windows names that file without
  // the dot, which no listing shows as a track; the file itself is asked.
  if (format.empty()) return isCached(id, format);
  return tracks->count({id, format}) != 0;
}

}  // namespace velvo_cache
