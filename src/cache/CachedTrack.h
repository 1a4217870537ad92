#pragma once

#include <cstdint>
#include <string>

namespace velvo_cache {

// Whether the cache file of (id, format) exists now: one query of the host
// utility library. A format that may not name a file (isPlainFormat) is
// never cached, and no query is made for it. Safe from any thread.
bool isCached(std::int64_t id, const std::string& format);

}  // namespace velvo_cache
