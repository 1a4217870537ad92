#pragma once

#include <cstdint>
#include <string>

namespace velvo_cache {

// Removing tracks from the cache, and its size limit. A track is removed
// only while its path's CachePathLock is free and this caller holds it, so
// a download of any process that works on that path (or starts meanwhile)
// is never disturbed; the track that plays (PlayingTrack) is never
// removed.
// Safe from any thread, also from inside a download's host callables;
// nothing throws. With no music directory set, nothing is removed.

// Removes the cache file of (id, format). False, with nothing removed, for
// a format that may not name a file, a track that is not cached, the track
// that plays, a path that a download holds, or a file that cannot be
// removed.
bool removeCachedTrack(std::int64_t id, const std::string& format);

// Removes every cached track but those kept as above, and every temporary
// file that no download holds, and then the lock files no one uses (left
// by a process that died holding one) and whatever else stands at a lock
// path (a link, an empty folder, a pipe), which no one can hold.
// Returns the number of tracks and temporary files removed.
int clearCache();

// The size limit of the cache in bytes; 0 (the default), or less, for
// none. Process-wide; any thread.
void setCacheLimit(std::int64_t bytes);
std::int64_t cacheLimit();

// With a limit set, removes the least recently used tracks until the
// cached tracks fit in it, passing over `downloadedPath` (the track just
// downloaded) and the tracks kept as above. Called after each successful
// download, on its thread.
void evictToLimit(const std::string& downloadedPath);

// Records a play of the cache file at `cachePath` as its last use: its
// modification time becomes now, which every process and later runs see.
void recordUse(const std::string& cachePath);

}  // namespace velvo_cache
