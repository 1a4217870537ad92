#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace velvo_test {

// Writes a mono 16-bit PCM WAV file holding a sine tone of `seconds` at
// `sampleRate` samples per second, replacing `path`. True when written.
inline bool writeWavTone(const std::filesystem::path& path, double seconds,
                         std::uint32_t sampleRate = 8000, double frequency = 440.0) {
  const auto samples = static_cast<std::uint32_t>(seconds * sampleRate);
  const std::uint32_t dataBytes = samples * 2;
  std::string bytes;
  auto put32 = [&bytes](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  auto put16 = [&bytes](std::uint16_t v) {
    bytes.push_back(static_cast<char>(v & 0xFF));
    bytes.push_back(static_cast<char>((v >> 8) & 0xFF));
  };
  bytes += "RIFF";
  put32(36 + dataBytes);
  bytes += "WAVEfmt ";
  put32(16);              // size of the format chunk
  put16(1);               // PCM
  put16(1);               // channels
  put32(sampleRate);
  put32(sampleRate * 2);  // bytes per second
  put16(2);               // bytes per frame
  put16(16);              // bits per sample
  bytes += "data";
  put32(dataBytes);
  const double step = 2.0 * 3.14159265358979323846 * frequency / sampleRate;
  for (std::uint32_t i = 0; i < samples; ++i) {
    const auto value = static_cast<std::int16_t>(8000.0 * std::sin(step * i));
    put16(static_cast<std::uint16_t>(value));
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace velvo_test
