#include "api/DownloadTimeLimit.h"

#include <atomic>

namespace velvo_api {
namespace {

// Written by any host thread, read by each download's worker as it starts.
std::atomic<int> limitSeconds{0};

}  // namespace

void setDownloadTimeLimit(int seconds) { limitSeconds.store(seconds > 0 ? seconds : 0); }

int downloadTimeLimit() { return limitSeconds.load(); }

}  // namespace velvo_api
