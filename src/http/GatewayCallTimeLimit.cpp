#include "http/GatewayCallTimeLimit.h"

#include <atomic>

namespace HttpUtils {
namespace {

constexpr int kDefaultSeconds = 10;

// Written by any thread, read by each call as it starts.
std::atomic<int> limitSeconds{kDefaultSeconds};

}  // namespace

void setGatewayCallTimeLimit(int seconds) { limitSeconds.store(seconds > 0 ? seconds : kDefaultSeconds); }

int gatewayCallTimeLimit() { return limitSeconds.load(); }

}  // namespace HttpUtils
