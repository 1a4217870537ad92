#include "platform/PlaybackIdle.h"

#include "platform/posix/AliasRegistry.h"
#include "platform/posix/GstPlaybackDevice.h"

namespace velvo_platform {

void parkIdlePlaybackThreads() {
  try {
    AliasRegistry::instance().forEach([](GstPlaybackDevice& device) { device.parkWatcher(); });
  } catch (...) {
    // Out of memory for the list of devices: their threads stay.
  }
}

}  // namespace velvo_platform
