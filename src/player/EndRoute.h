#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>

namespace velvo_player {

// Where a relay's ends go: to the player that owns the relay, and, once
// that player is destroyed while its track still plays, to the lingering
// track that closes the device at the end (LingeringTrack). The relay calls
// deliver; the owner changes the target inside retarget.
//
// A target handles the end under the route's guard and hands back what is
// left to do outside it (the host's end callable), so a host callable
// never runs under the guard and retarget never waits for one.
//
// Thread safety: deliver runs on the relay's thread; retarget on any other
// (or on the relay's thread outside deliver). The old target is never
// called once retarget has returned.
class EndRoute {
 public:
  using FollowUp = std::function<void()>;
  using Target = std::function<FollowUp(unsigned status, std::intptr_t tag)>;

  void deliver(unsigned status, std::intptr_t tag) {
    FollowUp followUp;
    {
      std::lock_guard<std::mutex> lock(guard);
      if (target) followUp = target(status, tag);
    }
    if (followUp) followUp();
  }

  // Runs `change` with deliveries held off; `change` may call
  // setTargetLocked.
  template <typename Change>
  void retarget(Change&& change) {
    std::lock_guard<std::mutex> lock(guard);
    change();
  }

  // Inside retarget only.
  void setTargetLocked(Target handler) { target = std::move(handler); }

 private:
  // Held while a target runs and while the target changes.
  std::mutex guard;
  Target target;
};

}  // namespace velvo_player
