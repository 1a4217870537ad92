#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>

namespace velvo_cache {

// The tracks of the music folder (regular files named by the cache path
// rule), kept between answers so that the cached flags of an answer cost
// one query of the folder's stamp, not a listing. The folder is listed
// again only when its stamp (identity, change times) differs from the one
// the kept list was read at: an entry added, removed or renamed by this
// process or any other, or the folder replaced. A list read while the
// folder had changed within the last settle time is never kept, since a
// change in the same tick of the file system's clock would not move the
// stamp: such a folder is listed on each answer until it has settled.
//
// Thread safety: every function may be called from any thread; the kept
// list is guarded inside and handed out as an immutable snapshot.

using TrackKeys = std::set<std::pair<std::int64_t, std::string>>;

// The tracks in the music folder now; empty with no music directory or no
// folder. Never null. May throw std::bad_alloc.
std::shared_ptr<const TrackKeys> tracksInMusicFolder();

// How many times the music folder has been listed for the index since the
// process started (tests tell a kept list from a fresh one by it).
std::uint64_t trackIndexListings();

// How long a folder must have been left unchanged before a list read from
// it is kept; two seconds unless a test shortens it (a file system's time
// stamps may be as coarse as that).
void setTrackIndexSettleTime(std::chrono::milliseconds settle);

}  // namespace velvo_cache
