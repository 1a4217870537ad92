#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/PlaybackRelay.h"
#include "player/EndRoute.h"

namespace velvo_player {

// Sends one command text to the playback device (see PlaybackCommandSender).
using LingeringSender = std::function<std::uint32_t(const std::wstring& command, wchar_t* reply,
                                                    unsigned int replyLength, HWND window)>;

// A track whose player was destroyed while it played. It goes on to its
// end; when the last end its plays owe has come, the device is closed
// ("close MusicInput") so the alias is free for the next player. Until
// then a new player's open of the alias fails, as the device refuses it.
//
// The process keeps these (never destroyed, so an end that comes late
// still finds them). A finished one is let go by the next adopt, a new
// player or waitUntilNone, never from inside the relay's handler.
//
// Thread safety: every function may be called from any thread; an end is
// handled on the relay's thread.
namespace lingering {

// Takes over `relay` (whose ends reach `route`) and `sender` from a player
// being destroyed. `owedEnds` counts the ends the plays sent still owe;
// call it inside route.retarget, with no end being handled meanwhile.
// Returns false, having closed the device at once, when memory runs out.
bool adopt(std::unique_ptr<velvo_platform::PlaybackRelay> relay,
           const std::shared_ptr<EndRoute>& route, LingeringSender sender, std::size_t owedEnds);

// How many such tracks still play.
int playing();

// Lets go of the finished ones, then waits, at most until `deadline`,
// until none plays (letting go of each as it ends). True when none plays.
// Not on the relay's thread; never throws.
bool waitUntilNone(std::chrono::steady_clock::time_point deadline);

}  // namespace lingering
}  // namespace velvo_player
