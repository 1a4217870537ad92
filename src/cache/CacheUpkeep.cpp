/*
 * Deletes cached tracks and leftover files, singly or in a sweep, and keeps the process-wide size
 * limit. Track removals go through removeTrack, which refuses the playing track, and then
 * removeUnderLock, which deletes only while it holds the path's lock. Eviction relies on the
 * most-recent-first order of cachedTracks, and recordUse supplies the recency.
 */
#include "cache/CacheUpkeep.h"

#include <atomic>
#include <vector>

#include <velvomusic/api/CachedMusic.h>
#include <velvomusic/host/FileHelper.h>
#include <velvomusic/host/StringConvert.h>

#include "base/CacheSuffixes.h"
#include "cache/CacheContents.h"
#include "cache/CachePath.h"
#include "cache/CachePathLock.h"
#include "cache/PlayingTrack.h"
#include "platform/DirectoryFiles.h"
#include "platform/FileLock.h"
#include "platform/FileOps.h"

namespace velvo_cache {
namespace {

std::atomic<std::int64_t>& limitValue() {
  static std::atomic<std::int64_t> value{0};
  return value;
}

bool deleted(const std::string& path) {
  return velvo_platform::deleteFile(util::stringToWString(path)) == velvo_platform::FileError::None;
}

// Removes `file` (the cache file at `cachePath`, or its temporary file)
// while holding the path's lock; false when a download holds it.
bool removeUnderLock(const std::string& cachePath, const std::string& file) {
  // The lock object lives until the return, so the deletion is over before the path is let go.
  const CachePathLock free(cachePath, CachePathLock::Mode::IfFree);
  return free.held() && deleted(file);
}

bool removeTrack(const std::string& cachePath) {
  if (isPlayingTrack(cachePath)) return false;
  return removeUnderLock(cachePath, cachePath);
}

}  // namespace

bool removeCachedTrack(std::int64_t id, const std::string& format) {
  try {
    // With an empty directory the path for id 7 and "mp3" would be "7.mp3", a file in the
    // process's current folder.
    if (!isPlainFormat(format) || musicDirectory().empty()) return false;
    const std::string path = cacheFilePath(id, format);
    if (!util::FileHelper::findFile(util::stringToWString(path))) return false;
    return removeTrack(path);
  } catch (...) {
    return false;  // out of memory: nothing was removed
  }
}

int clearCache() {
  int removed = 0;
  try {
    for (const CachedMusic& track : cachedTracks()) {
      if (removeTrack(track.path)) ++removed;
    }
    // sizeof counts the closing NUL too: ".tempfile" gives 10 - 1 = 9, so "7.mp3.tempfile" is
    // locked under "7.mp3".
    const std::size_t suffix = sizeof velvo::base::kTemporarySuffix - 1;
    for (const std::string& temporary : temporaryFiles()) {
      if (removeUnderLock(temporary.substr(0, temporary.size() - suffix), temporary)) ++removed;
    }
    for (const std::string& lock : lockFiles()) {
      velvo_platform::removeLockFile(util::stringToWString(lock));
    }
    for (const std::string& stray : strayLockEntries()) {
      velvo_platform::removeStrayLockEntry(util::stringToWString(stray));
    }
  } catch (...) {
    // out of memory: what was removed so far is counted
  }
  return removed;
}

void setCacheLimit(std::int64_t bytes) { limitValue() = bytes > 0 ? bytes : 0; }

std::int64_t cacheLimit() { return limitValue().load(); }

void evictToLimit(const std::string& downloadedPath) {
  const std::int64_t limit = cacheLimit();
  if (limit <= 0) return;
  try {
    const std::vector<CachedMusic> tracks = cachedTracks();
    std::int64_t total = 0;
    for (const CachedMusic& track : tracks) total += track.bytes;
    // Starts at the least recently used end. With a limit of 100 and tracks of 60, 30 and 40
    // bytes, newest first, the 40 goes and 90 ends the loop; were the 40 just downloaded, the 30
    // would go and leave 100.
    for (auto least = tracks.rbegin(); least != tracks.rend() && total > limit; ++least) {
      if (least->path == downloadedPath) continue;
      // A refused or failed removal leaves the total as it was, so the next track is tried
      // instead.
      if (removeTrack(least->path)) total -= least->bytes;
    }
  } catch (...) {
    // out of memory: the cache stays larger until the next download
  }
}

void recordUse(const std::string& cachePath) {
  try {
    velvo_platform::touchFile(util::stringToWString(cachePath));
  } catch (...) {
  }
}

}  // namespace velvo_cache
