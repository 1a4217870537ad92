#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <velvomusic/api/CachedMusic.h>

namespace velvo_cache {

// What the music directory holds, read afresh on every call. Only regular
// files whose names the cache path rule makes are tracks (cacheNameOf); the
// temporary and lock files beside them, other names and links are not.
// With no music directory set (no wrapper made yet, or none with a work
// directory) there is no cache and every list is empty. Safe from any
// thread; may throw std::bad_alloc.

// The cached tracks, most recently used first (ties by path).
std::vector<CachedMusic> cachedTracks();

// The paths of the temporary files "<track name>.tempfile", and of the lock
// files "<track name>.lock", now in the music directory.
std::vector<std::string> temporaryFiles();
std::vector<std::string> lockFiles();

// The paths of what stands at "<track name>.lock" but is not a file: a
// link, a folder, a pipe, which no download can use as its lock.
std::vector<std::string> strayLockEntries();

}  // namespace velvo_cache
