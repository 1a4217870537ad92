#pragma once

#include <cstdint>

// Outcome of playMusic.
enum class PlayResult : std::uint8_t {
  NotCached = 0,  // no cached file for the id and format
  Failed = 1,     // the playback device refused to open or to play the file
  Started = 2,    // playback began
  Stopped = 3,    // the id was the current ticking track; it was stopped instead
};
