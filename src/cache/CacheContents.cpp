#include "cache/CacheContents.h"

#include <algorithm>
#include <cstring>

#include <velvomusic/host/StringConvert.h>

#include "base/CacheSuffixes.h"
#include "cache/CachePath.h"
#include "platform/DirectoryFiles.h"

namespace velvo_cache {
namespace {

std::vector<velvo_platform::DirectoryFile> filesOfMusicDirectory(std::string& directory) {
  directory = musicDirectory();
  if (directory.empty()) return {};
  return velvo_platform::listRegularFiles(util::stringToWString(directory));
}

// The files "<track name><suffix>".
std::vector<std::string> filesWithSuffix(const char* suffix) {
  std::string directory;
  std::vector<std::string> paths;
  const std::size_t length = std::strlen(suffix);
  for (const auto& file : filesOfMusicDirectory(directory)) {
    if (file.name.size() <= length ||
        file.name.compare(file.name.size() - length, length, suffix) != 0) {
      continue;
    }
    if (cacheNameOf(file.name.substr(0, file.name.size() - length))) paths.push_back(directory + file.name);
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

}  // namespace

std::vector<CachedMusic> cachedTracks() {
  std::string directory;
  std::vector<CachedMusic> tracks;
  for (const auto& file : filesOfMusicDirectory(directory)) {
    const auto name = cacheNameOf(file.name);
    if (!name) continue;
    CachedMusic track;
    track.id = name->id;
    track.format = name->format;
    track.path = directory + file.name;
    track.bytes = file.bytes;
    track.lastUsed = file.modified;
    tracks.push_back(std::move(track));
  }
  std::sort(tracks.begin(), tracks.end(), [](const CachedMusic& a, const CachedMusic& b) {
    return a.lastUsed != b.lastUsed ? a.lastUsed > b.lastUsed : a.path < b.path;
  });
  return tracks;
}

std::vector<std::string> temporaryFiles() { return filesWithSuffix(velvo::base::kTemporarySuffix); }

std::vector<std::string> lockFiles() { return filesWithSuffix(velvo::base::kLockSuffix); }

}  // namespace velvo_cache
