#pragma once

#include <string>

namespace velvo_cache {

// The cache file that this process's playback device plays, which the
// cache never removes. The device plays one track per process at a time,
// so there is one slot: set when a track starts, cleared when playback is
// stopped. A track that ended by itself stays in the slot until then.
// Guarded by one mutex; the host's thread writes it, any thread reads it.
void setPlayingTrack(const std::string& cachePath);
void clearPlayingTrack();
bool isPlayingTrack(const std::string& cachePath);

}  // namespace velvo_cache
