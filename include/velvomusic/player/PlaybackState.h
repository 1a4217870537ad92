#pragma once

#include <cstdint>
#include <functional>
#include <string>

// What the player is doing, as the state callback reports it.
enum class PlaybackState : std::uint8_t {
  Playing = 0,    // a track plays (also again after a loop's end)
  Paused = 1,     // paused where it was
  Stopped = 2,    // stopped by the host: stopMusic, closeMusic, or the next playMusic
  Completed = 3,  // the track played to its end (never while looping)
  Failed = 4,     // the device refused the track or failed while playing
};

// The host's state callable: (state, the device's error text for Failed,
// empty otherwise). Called on a library thread, once per change.
using PlaybackStateCallback = std::function<void(PlaybackState state, const std::string& error)>;
