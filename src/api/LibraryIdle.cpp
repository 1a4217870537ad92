#include "api/LibraryIdle.h"

#include <algorithm>

#include "http/GatewayLoop.h"
#include "platform/LibraryThreads.h"
#include "platform/PlaybackIdle.h"
#include "platform/ModuleLifetime.h"
#include "platform/WorkerPool.h"
#include "player/LingeringTrack.h"

namespace velvo_api {
namespace {

// Runs when the library is unloaded (dlclose) or the process exits. With no
// call in flight it ends the idle threads and waits for them, so nothing of
// ours runs once the code is unmapped. With calls in flight it leaves them
// be: this is a process exiting (its threads go with it), or a host that
// unloads without waitUntilIdle, which no wait here could make safe.
struct UnloadHook {
  ~UnloadHook() {
    if (!velvo_platform::unloadMayWaitForThreads()) return;
    if (velvo_platform::busyWorkerCount() > 0) return;
    if (HttpUtils::GatewayLoop::transfersInFlight() > 0) return;
    waitForLibraryIdle(std::chrono::seconds(2));
  }
};

const UnloadHook unloadHook;

}  // namespace

bool waitForLibraryIdle(std::chrono::milliseconds limit) {
  if (velvo_platform::onLibraryThread()) return false;
  try {
    const auto deadline =
        std::chrono::steady_clock::now() + std::max(limit, std::chrono::milliseconds(0));
    velvo_platform::beginWorkerDrain();
    bool idle = false;
    while (true) {
      // A gateway loop with no call left ends its thread, closing its kept
      // connections; one with calls ends once they are over. Each round
      // asks again, for loops that calls started meanwhile.
      HttpUtils::GatewayLoop::closeWhenIdle();
      const auto round =
          std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(20));
      // A track a destroyed wrapper left playing keeps the library busy
      // until its end closes the device; the device's threads for tracks
      // that do not play are ended each round.
      const bool noTrack = velvo_player::lingering::waitUntilNone(round);
      velvo_platform::parkIdlePlaybackThreads();
      if (noTrack && velvo_platform::waitForLibraryThreads(round)) {
        idle = true;
        break;
      }
      if (std::chrono::steady_clock::now() >= deadline) break;
    }
    velvo_platform::endWorkerDrain();
    return idle;
  } catch (...) {
    velvo_platform::endWorkerDrain();
    return false;
  }
}

}  // namespace velvo_api
