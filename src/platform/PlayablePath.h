#pragma once

#include <optional>
#include <string>

namespace velvo_platform {

// The name under which the playback device's open command reaches the file
// at `path` (UTF-8), or nothing when it cannot reach it.
//
// Windows: the device takes a path of at most 259 characters (MAX_PATH
// less the terminating null; the extended-length form does not lift it) and
// the waveaudio device opens its file through the ANSI code page. A path
// within both limits comes back as it is; another one comes back in its
// short (8.3) form when the volume keeps short names and that form is
// within them; otherwise nothing, and the track cannot be played.
// Elsewhere: our device opens any path, which comes back as it is.
// Safe from any thread; throws std::bad_alloc only.
std::optional<std::string> playablePath(const std::string& path);

}  // namespace velvo_platform
