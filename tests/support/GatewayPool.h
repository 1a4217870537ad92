#pragma once

#include <gtest/gtest.h>

#include <chrono>

#include "http/GatewayLoop.h"
#include "support/Eventually.h"

namespace velvo_test {

// Ends the gateway loops, so that a test starts without the handles and
// connections of the tests before it, then sets their idle limit to
// `idleAfterwards`. A fatal failure when a loop's thread does not end.
inline void emptyGatewayPool(std::chrono::milliseconds idleAfterwards = std::chrono::seconds(60)) {
  // The gateway calls' loops end their threads once idle, closing their
  // connections.
  HttpUtils::GatewayLoop::setIdleLimit(idleAfterwards);
  HttpUtils::GatewayLoop::closeWhenIdle();
  ASSERT_TRUE(eventually([] { return !HttpUtils::GatewayLoop::anyThreadRuns(); }, std::chrono::minutes(1)));
}

}  // namespace velvo_test
