#pragma once

#include <filesystem>
#include <system_error>

namespace velvo_test {

// Copies the build's MP3 tone (2 s, 44.1 kHz mono, 64 kbit/s CBR, made by
// GStreamer's MP3 encoder when the tests are built) to `path`, replacing
// it. True when copied.
inline bool copyMp3Tone(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::copy_file(VELVO_TEST_MP3, path, std::filesystem::copy_options::overwrite_existing,
                             error);
  return !error;
}

}  // namespace velvo_test
