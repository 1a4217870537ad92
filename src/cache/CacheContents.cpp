/*
 * Sorts the music directory's entries into tracks, temporary files and lock files by name alone,
 * with cacheNameOf as the judge of what a track name is. Every call lists the directory anew and
 * keeps nothing between calls.
 */
#include "cache/CacheContents.h"

#include <algorithm>
#include <cstring>

#include <velvomusic/host/StringConvert.h>

#include "base/CacheSuffixes.h"
#include "cache/CachePath.h"
#include "platform/DirectoryFiles.h"

namespace velvo_cache {
namespace {

// Also hands back the directory it listed, so that callers build paths from that same value even
// if the music directory is set anew meanwhile. Without a directory nothing is listed.
std::vector<velvo_platform::DirectoryFile> filesOfMusicDirectory(std::string& directory) {
  directory = musicDirectory();
  if (directory.empty()) return {};
  return velvo_platform::listRegularFiles(util::stringToWString(directory));
}

// Whether `name` is "<track name><suffix>".
bool trackNameWithSuffix(const std::string& name, const char* suffix) {
  const std::size_t length = std::strlen(suffix);
  // The length test comes first so that the subtraction cannot wrap; it also turns away a name
  // that is nothing but the suffix. For ".lock", "7.mp3.lock" leaves "7.mp3" to be judged.
  if (name.size() <= length || name.compare(name.size() - length, length, suffix) != 0) return false;
  return cacheNameOf(name.substr(0, name.size() - length)).has_value();
}

// The files "<track name><suffix>".
std::vector<std::string> filesWithSuffix(const char* suffix) {
  std::string directory;
  std::vector<std::string> paths;
  for (const auto& file : filesOfMusicDirectory(directory)) {
    if (trackNameWithSuffix(file.name, suffix)) paths.push_back(directory + file.name);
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
  // Latest use first. The path decides between equal times, so the order does not hang on how the
  // directory was listed.
  std::sort(tracks.begin(), tracks.end(), [](const CachedMusic& a, const CachedMusic& b) {
    return a.lastUsed != b.lastUsed ? a.lastUsed > b.lastUsed : a.path < b.path;
  });
  return tracks;
}

std::vector<std::string> temporaryFiles() { return filesWithSuffix(velvo::base::kTemporarySuffix); }

std::vector<std::string> lockFiles() { return filesWithSuffix(velvo::base::kLockSuffix); }

// Applies the lock file name test to what listOtherEntries returns, where lockFiles goes through
// listRegularFiles.
std::vector<std::string> strayLockEntries() {
  const std::string directory = musicDirectory();
  std::vector<std::string> paths;
  if (directory.empty()) return paths;
  for (const std::string& name : velvo_platform::listOtherEntries(util::stringToWString(directory))) {
    if (trackNameWithSuffix(name, velvo::base::kLockSuffix)) paths.push_back(directory + name);
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

}  // namespace velvo_cache
