#pragma once

#include <cstdint>
#include <functional>
#include <string>

// PlaybackState and PlaybackStateCallback, at global scope as the exported
// class takes them.
#include "../types/PlaybackState.inc"
