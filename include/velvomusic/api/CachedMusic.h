#pragma once

#include <cstdint>
#include <string>

// One track of the local cache: the file "<id>.<format>" in the music
// directory. A plain, copyable record.
struct CachedMusic {
  std::int64_t id = 0;        // the track's music id
  std::string format;         // the file format, as given to downloadMusic
  std::string path;           // the cache file, UTF-8
  std::int64_t bytes = 0;     // its size
  std::int64_t lastUsed = 0;  // seconds since 1970-01-01T00:00:00Z of its last download or play
};
