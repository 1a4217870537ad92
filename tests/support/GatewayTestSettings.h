#pragma once

#include <string>

#include "gateway/GatewaySettings.h"

namespace velvo_test {

// The key pair every test gateway is signed with.
constexpr char kTestAccessKeyId[] = "0123456789ABCDEF0123456789ABCDEF";
constexpr char kTestSecretAccessKey[] = "FEDCBA9876543210FEDCBA9876543210";
constexpr char kTestServiceName[] = "velvomusic01";
constexpr char kTestRegion[] = "cn-north-1";

// Gateway settings at `baseUrl` with the test key pair.
inline nimbo_signer::GatewaySettings gatewaySettings(const std::string& baseUrl) {
  nimbo_signer::GatewaySettings settings;
  settings.baseUrl = baseUrl;
  settings.region = kTestRegion;
  settings.serviceName = kTestServiceName;
  settings.accessKeyId = kTestAccessKeyId;
  settings.secretAccessKey = kTestSecretAccessKey;
  return settings;
}

}  // namespace velvo_test
