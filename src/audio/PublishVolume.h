#pragma once

#include <cstddef>
#include <cstdint>

namespace velvo_audio {

// Scales `count` samples in place to `percent` (0 to 100) of their
// amplitude: 50 is -6.02 dB, 0 silence, 100 leaves them as they are.
// Never allocates; any thread.
void scaleSamples(std::int16_t* samples, std::size_t count, int percent);

}  // namespace velvo_audio
