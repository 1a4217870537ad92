/*
 * Parking idle playback threads is a no-op on Windows.
 */
#include "platform/PlaybackIdle.h"

namespace velvo_platform {

void parkIdlePlaybackThreads() {}

}  // namespace velvo_platform
