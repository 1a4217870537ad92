#pragma once

#include <gtest/gtest.h>

#include "support/Environment.h"
#include "support/MusicGatewayFixture.h"

namespace velvo_test {

// One local gateway for a whole test program: the process-wide gateway
// settings are read once, so its address goes into the environment before
// the first request. Register ProgramGatewayEnvironment once per program
// and reach the gateway through programGateway() while tests run.
inline MusicGatewayFixture*& programGateway() {
  static MusicGatewayFixture* gateway = nullptr;
  return gateway;
}

class ProgramGatewayEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    programGateway() = new MusicGatewayFixture;
    setEnvironment("VELVO_GATEWAY_URL", programGateway()->baseUrl());
  }
  void TearDown() override {
    delete programGateway();
    programGateway() = nullptr;
  }
};

}  // namespace velvo_test
