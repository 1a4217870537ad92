#pragma once

#include <cstdint>

namespace velvo_api {

// The largest file a download may fetch, in bytes, for the downloads that
// start afterwards; 0 or less: the transport's default (2 GiB). Safe from
// any thread.
void setDownloadSizeLimit(std::int64_t bytes);

// The limit last set, 0 for the default.
std::int64_t downloadSizeLimit();

}  // namespace velvo_api
