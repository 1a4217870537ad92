#include "ToneWav.h"

#include <algorithm>
#include <cmath>

namespace velvo_gateway {
namespace {

void put(std::string& bytes, std::uint32_t value, int count) {
  for (int i = 0; i < count; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

std::string toneWav(const std::vector<double>& notes, double noteSeconds,
                    std::uint32_t sampleRate) {
  const auto perNote = static_cast<std::uint32_t>(noteSeconds * sampleRate);
  const auto samples = static_cast<std::uint32_t>(perNote * notes.size());
  const std::uint32_t dataBytes = samples * 2;
  const double fade = 0.01 * sampleRate;
  const double pi = 3.14159265358979323846;

  std::string bytes;
  bytes.reserve(44 + dataBytes);
  bytes += "RIFF";
  put(bytes, 36 + dataBytes, 4);
  bytes += "WAVEfmt ";
  put(bytes, 16, 4);              // size of the format chunk
  put(bytes, 1, 2);               // PCM
  put(bytes, 1, 2);               // mono
  put(bytes, sampleRate, 4);
  put(bytes, sampleRate * 2, 4);  // bytes per second
  put(bytes, 2, 2);               // bytes per sample frame
  put(bytes, 16, 2);              // bits per sample
  bytes += "data";
  put(bytes, dataBytes, 4);

  for (double frequency : notes) {
    for (std::uint32_t i = 0; i < perNote; ++i) {
      const double edge = std::min({1.0, i / fade, (perNote - i) / fade});
      const double t = static_cast<double>(i) / sampleRate;
      // A fundamental with a soft octave above it, like a small organ.
      const double wave = std::sin(2 * pi * frequency * t) + 0.3 * std::sin(4 * pi * frequency * t);
      const double value = frequency > 0 ? 6000.0 * edge * wave : 0.0;
      put(bytes, static_cast<std::uint16_t>(static_cast<std::int16_t>(value)), 2);
    }
  }
  return bytes;
}

}  // namespace velvo_gateway
