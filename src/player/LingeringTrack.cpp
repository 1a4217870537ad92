#include "player/LingeringTrack.h"

#include <condition_variable>
#include <list>
#include <mutex>
#include <utility>

#include "player/CommandTable.h"

namespace velvo_player {
namespace lingering {
namespace {

struct Track {
  std::unique_ptr<velvo_platform::PlaybackRelay> relay;
  std::shared_ptr<EndRoute> route;
  LingeringSender sender;
  std::size_t owed = 0;
  bool finished = false;  // guarded by the registry's guard
};

struct Registry {
  std::mutex guard;  // guards `tracks` and each track's `owed` and `finished`
  std::condition_variable changed;
  std::list<std::shared_ptr<Track>> tracks;

  static Registry& get() {
    static Registry* const registry = new Registry();
    return *registry;
  }

  // Takes out the finished tracks; `guard` held. Destroyed by the caller
  // unlocked (a relay's destructor may wait for its thread).
  std::list<std::shared_ptr<Track>> takeFinished() {
    std::list<std::shared_ptr<Track>> done;
    for (auto it = tracks.begin(); it != tracks.end();) {
      auto next = std::next(it);
      if ((*it)->finished) done.splice(done.end(), tracks, it);
      it = next;
    }
    return done;
  }

  int stillPlaying() {
    int count = 0;
    for (const auto& track : tracks) count += track->finished ? 0 : 1;
    return count;
  }
};

// One end on the relay's thread: the last one owed closes the device. The
// route's target holds the track only weakly: the registry owns it.
void onEnd(const std::weak_ptr<Track>& weak) {
  std::shared_ptr<Track> track = weak.lock();
  if (!track) return;
  Registry& registry = Registry::get();
  {
    std::lock_guard<std::mutex> lock(registry.guard);
    if (track->finished) return;
    if (track->owed > 1) {
      --track->owed;
      return;
    }
    track->owed = 0;
  }
  track->sender(closeCommand(), nullptr, 0, nullptr);
  {
    // Let go of here, before the guard is: once finished, the track may be
    // taken out at once, and its last owner must never be this thread,
    // the relay's own, whose relay cannot be destroyed from inside its
    // handler (Windows).
    std::lock_guard<std::mutex> lock(registry.guard);
    track->finished = true;
    track.reset();
  }
  registry.changed.notify_all();
}

}  // namespace

bool adopt(std::unique_ptr<velvo_platform::PlaybackRelay> relay,
           const std::shared_ptr<EndRoute>& route, LingeringSender sender, std::size_t owedEnds) {
  Registry& registry = Registry::get();
  std::list<std::shared_ptr<Track>> done;
  try {
    auto track = std::make_shared<Track>();
    track->relay = std::move(relay);
    track->route = route;
    track->sender = std::move(sender);
    track->owed = owedEnds;
    std::weak_ptr<Track> weak = track;
    route->setTargetLocked([weak](unsigned, std::intptr_t) {
      onEnd(weak);
      return EndRoute::FollowUp();
    });
    std::lock_guard<std::mutex> lock(registry.guard);
    done = registry.takeFinished();
    registry.tracks.push_back(std::move(track));
    return true;
  } catch (...) {
    route->setTargetLocked(nullptr);
    if (sender) sender(closeCommand(), nullptr, 0, nullptr);
    return false;
  }
}

int playing() {
  Registry& registry = Registry::get();
  std::lock_guard<std::mutex> lock(registry.guard);
  return registry.stillPlaying();
}

bool waitUntilNone(std::chrono::steady_clock::time_point deadline) {
  Registry& registry = Registry::get();
  std::list<std::shared_ptr<Track>> done;
  std::unique_lock<std::mutex> lock(registry.guard);
  registry.changed.wait_until(lock, deadline, [&] { return registry.stillPlaying() == 0; });
  done = registry.takeFinished();
  const bool none = registry.tracks.empty();
  lock.unlock();
  done.clear();
  return none;
}

}  // namespace lingering
}  // namespace velvo_player
