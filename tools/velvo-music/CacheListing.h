#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velvo_cli {

// One file of the music cache: "<decimal id>.<format>" in the music
// directory.
struct CachedTrack {
  std::int64_t id = 0;
  std::string format;
  std::uintmax_t size = 0;
  std::string path;
};

// The tracks in `musicDirectory`, by id then format. Files of any other
// name, and the ".tempfile" of a download in progress or interrupted, are
// not tracks. A missing directory holds none.
std::vector<CachedTrack> listCache(const std::string& musicDirectory);

// The ".tempfile" files that downloads left in `musicDirectory`.
std::vector<std::string> leftoverTemporaryFiles(const std::string& musicDirectory);

}  // namespace velvo_cli
