#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "cache/TrackIndex.h"

namespace velvo_cache {

// Whether the cache file of (id, format) exists now: one query of the host
// utility library. A format that may not name a file (isPlainFormat) is
// never cached, and no query is made for it. Safe from any thread.
bool isCached(std::int64_t id, const std::string& format);

// The tracks cached at one moment (the same files cachedTracks lists:
// regular files named by the cache path rule), for the cached flags of a
// whole answer: the music folder's index (tracksInMusicFolder), listed
// again only when the folder changed. Empty with no music directory. Safe
// from any thread; may throw std::bad_alloc.
class CachedTracksNow {
 public:
  CachedTracksNow();
  // Whether (id, format) was among them; never for a format that may not
  // name a file. A track without a format is looked up on its own (see
  // isCached): Windows drops the final dot of its file name.
  bool contains(std::int64_t id, const std::string& format) const;

 private:
  std::shared_ptr<const TrackKeys> tracks;
};

}  // namespace velvo_cache
