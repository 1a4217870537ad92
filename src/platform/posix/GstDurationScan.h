#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace velvo_platform {

// The length in milliseconds of the audio file at `path` (UTF-8), found by
// parsing it to its end without decoding: for files whose length GStreamer
// learns only while playing (an MP3 without a frame-count header). Empty
// when the file does not parse within a bounded time. Blocks the calling
// thread for the scan (milliseconds for minutes of audio); never throws.
std::optional<std::int64_t> scanDurationMs(const std::string& path);

}  // namespace velvo_platform
