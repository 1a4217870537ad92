#include "platform/OutputVolume.h"

#include <atomic>

#include "platform/posix/AliasRegistry.h"
#include "platform/posix/GstPlaybackDevice.h"

namespace velvo_platform {
namespace {

std::atomic<int> processVolume{100};

}  // namespace

bool setOutputVolume(int percent) {
  processVolume = percent < 0 ? 0 : percent > 100 ? 100 : percent;
  try {
    AliasRegistry::instance().forEach([](GstPlaybackDevice& device) { device.applyVolume(); });
  } catch (...) {
    // Out of memory while listing: the open devices take it at their next change.
  }
  return true;
}

int outputVolume() { return processVolume.load(); }

}  // namespace velvo_platform
