#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace velvo_bench {

// The file the network benchmark serves and checks: `size` fixed
// pseudo-random bytes.
inline std::string benchFileBytes(std::size_t size) {
  std::string bytes(size, '\0');
  std::uint32_t state = 12345;
  for (char& c : bytes) {
    state = state * 1664525u + 1013904223u;
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

}  // namespace velvo_bench
