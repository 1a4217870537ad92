#include "cache/CachedTrack.h"

#include <velvomusic/host/FileHelper.h>
#include <velvomusic/host/StringConvert.h>

#include "cache/CachePath.h"
#include "platform/DirectoryFiles.h"

namespace velvo_cache {

bool isCached(std::int64_t id, const std::string& format) {
  if (!isPlainFormat(format)) return false;
  return util::FileHelper::findFile(util::stringToWString(cacheFilePath(id, format)));
}

CachedTracksNow::CachedTracksNow() {
  const std::string directory = musicDirectory();
  if (directory.empty()) return;
  for (const std::string& name : velvo_platform::listRegularFileNames(util::stringToWString(directory))) {
    if (const auto track = cacheNameOf(name)) tracks.emplace(track->id, track->format);
  }
}

bool CachedTracksNow::contains(std::int64_t id, const std::string& format) const {
  if (!isPlainFormat(format)) return false;
  // No format: the path ends in "." and Windows names that file without
  // the dot, which no listing shows as a track; the file itself is asked.
  if (format.empty()) return isCached(id, format);
  return tracks.count({id, format}) != 0;
}

}  // namespace velvo_cache
