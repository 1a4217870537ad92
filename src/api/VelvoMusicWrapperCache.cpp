/*
 * Hands the host's cache operations on to velvo_cache. Only the size is worked out here, as the
 * sum of `bytes` over a fresh listing, so when the listing throws, it comes out as 0.
 */
#include <velvomusic/api/VelvoMusicWrapper.h>

#include "cache/CacheContents.h"
#include "cache/CacheUpkeep.h"

// The cache operations: process-wide, any thread.

std::vector<CachedMusic> VelvoMusicWrapper::cachedMusic() {
  try {
    return velvo_cache::cachedTracks();
  } catch (...) {
    return {};  // out of memory
  }
}

std::int64_t VelvoMusicWrapper::cacheSize() {
  std::int64_t total = 0;
  for (const CachedMusic& track : cachedMusic()) total += track.bytes;
  return total;
}

bool VelvoMusicWrapper::removeCachedMusic(std::int64_t id, const std::string& format) {
  return velvo_cache::removeCachedTrack(id, format);
}

int VelvoMusicWrapper::clearCache() { return velvo_cache::clearCache(); }

void VelvoMusicWrapper::setCacheLimit(std::int64_t bytes) { velvo_cache::setCacheLimit(bytes); }
