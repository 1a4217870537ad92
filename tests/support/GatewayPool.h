#pragma once

#include <gtest/gtest.h>

#include <chrono>

#include "http/EasyHandlePool.h"
#include "http/GatewayLoop.h"
#include "support/Eventually.h"

namespace velvo_test {

// Empties the process's pool of gateway handles and ends the gateway
// loops, so that a test starts without the handles and connections of the
// tests before it, then sets their idle limit to `idleAfterwards`. A fatal failure when the pool does
// not empty.
inline void emptyGatewayPool(std::chrono::milliseconds idleAfterwards = std::chrono::seconds(60)) {
  HttpUtils::EasyHandlePool& pool = HttpUtils::EasyHandlePool::gateway();
  pool.setIdleLimit(std::chrono::milliseconds(0));
  ASSERT_TRUE(eventually([&pool] { return pool.keptCount() == 0; }));
  pool.setIdleLimit(idleAfterwards);
  // The gateway calls' loops end their threads once idle, closing their
  // connections.
  HttpUtils::GatewayLoop::setIdleLimit(idleAfterwards);
  HttpUtils::GatewayLoop::closeWhenIdle();
  ASSERT_TRUE(eventually([] { return !HttpUtils::GatewayLoop::anyThreadRuns(); }, std::chrono::minutes(1)));
}

}  // namespace velvo_test
