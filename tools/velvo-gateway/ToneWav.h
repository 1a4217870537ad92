#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velvo_gateway {

// The bytes of a mono 16-bit PCM WAV file at `sampleRate` that plays the
// `notes` (frequencies in Hz, 0 for a rest) one after another, each
// `noteSeconds` long, with a short fade at both ends of every note so the
// joins do not click. Deterministic: the same arguments give the same bytes.
std::string toneWav(const std::vector<double>& notes, double noteSeconds,
                    std::uint32_t sampleRate);

}  // namespace velvo_gateway
