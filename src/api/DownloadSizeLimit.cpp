#include "api/DownloadSizeLimit.h"

#include <atomic>

namespace velvo_api {
namespace {

// Written by any host thread, read by each download's worker as it starts.
std::atomic<std::int64_t> limitBytes{0};

}  // namespace

void setDownloadSizeLimit(std::int64_t bytes) { limitBytes.store(bytes > 0 ? bytes : 0); }

std::int64_t downloadSizeLimit() { return limitBytes.load(); }

}  // namespace velvo_api
