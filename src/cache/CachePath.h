#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace velvo_cache {

// The process-wide music directory: the folder of the local track cache,
// set by each wrapper's construction and read by every subsystem that names
// a cached track. Guarded by one mutex, so worker threads may compute paths
// while a wrapper is being created on the host's thread.
void setMusicDirectory(const std::string& directory);
std::string musicDirectory();

// The cache file of a track: the music directory, the decimal id (minus sign
// first when negative), "." and the format, unchecked and unescaped.
std::string cacheFilePath(std::int64_t id, const std::string& format);

// The id and format of a file name that the rule above makes with a plain
// format (isPlainFormat), or nothing: "007.mp3", "-0.mp3", "7.mp3.tempfile"
// and "7.mp3.lock" name no track.
struct CacheName {
  std::int64_t id = 0;
  std::string format;
};
std::optional<CacheName> cacheNameOf(const std::string& fileName);

// The lock file of a cache path's cross-process guard: the path followed by
// base::kLockSuffix.
std::string lockFilePath(const std::string& cachePath);

// Whether `format` may name a cache file: empty, or ASCII letters and
// digits only. Anything else (a separator, "..", a drive colon, a quotation
// mark, a control character) could steer the path or a playback command
// elsewhere, so such a format never reaches the file system.
bool isPlainFormat(const std::string& format);

}  // namespace velvo_cache
