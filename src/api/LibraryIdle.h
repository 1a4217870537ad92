#pragma once

#include <chrono>

namespace velvo_api {

// Waits, at most `limit`, until no thread of the library is left: every
// worker has finished its call (host callables included) and ended, and
// the gateway loops' threads have ended too, and no track that a
// destroyed wrapper left playing still plays. Idle workers end at once,
// kept connections are closed and the playback device's threads for
// tracks that do not play end meanwhile. True when that happened.
// From a thread of the library (a host callable) it returns false at once:
// that thread can never see itself gone. Any other thread; never throws.
bool waitForLibraryIdle(std::chrono::milliseconds limit);

}  // namespace velvo_api
