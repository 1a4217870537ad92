#pragma once

#include <gtest/gtest.h>

#include "support/Environment.h"
#include "support/MusicGatewayFixture.h"

namespace velvo_test {

// One local gateway for a whole test program, made before its first test
// and stopped after its last, its address put into VELVO_GATEWAY_URL: the
// process-wide gateway settings are read once, on the first request.
// `gateway` points to it while the tests run. Register it once per program:
//   ::testing::AddGlobalTestEnvironment(new ProgramGateway(&gateway));
class ProgramGateway : public ::testing::Environment {
 public:
  explicit ProgramGateway(MusicGatewayFixture** gateway) : gateway(gateway) {}
  void SetUp() override {
    *gateway = new MusicGatewayFixture;
    setEnvironment("VELVO_GATEWAY_URL", (*gateway)->baseUrl());
  }
  void TearDown() override {
    delete *gateway;
    *gateway = nullptr;
  }

 private:
  MusicGatewayFixture** gateway;
};

}  // namespace velvo_test
