#include "cache/PlayingTrack.h"

#include <mutex>

namespace velvo_cache {
namespace {

struct Slot {
  std::mutex guard;
  std::string path;  // empty when nothing plays
};

Slot& slot() {
  static Slot* instance = new Slot;  // never destroyed: detached threads may outlive statics
  return *instance;
}

}  // namespace

void setPlayingTrack(const std::string& cachePath) {
  std::lock_guard<std::mutex> lock(slot().guard);
  slot().path = cachePath;
}

void clearPlayingTrack() {
  std::lock_guard<std::mutex> lock(slot().guard);
  slot().path.clear();
}

bool isPlayingTrack(const std::string& cachePath) {
  std::lock_guard<std::mutex> lock(slot().guard);
  return !slot().path.empty() && slot().path == cachePath;
}

}  // namespace velvo_cache
