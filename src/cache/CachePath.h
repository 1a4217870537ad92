#pragma once

#include <cstdint>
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

// Whether `format` may name a cache file: empty, or ASCII letters and
// digits only. Anything else (a separator, "..", a drive colon, a quotation
// mark, a control character) could steer the path or a playback command
// elsewhere, so such a format never reaches the file system.
bool isPlainFormat(const std::string& format);

}  // namespace velvo_cache
