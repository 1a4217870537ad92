#pragma once

#include <cstdint>

// What the playback device holds, as the player records it.
enum class PlayerState : std::uint8_t {
  Idle = 0,     // nothing open
  Playing = 1,  // open and playing (also after the track reached its end)
  Paused = 2,   // open and paused, keeping the position
};
