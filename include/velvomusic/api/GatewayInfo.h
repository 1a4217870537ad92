#pragma once

#include <string>

// The gateway settings in effect in this process, as a host may show them.
// The secret access key is never part of it: only whether one is set.
struct GatewayInfo {
  std::string baseUrl;      // scheme and host of the gateway, no trailing "/"
  std::string region;       // region of the credential scope
  std::string serviceName;  // service of the credential scope
  std::string accessKeyId;  // the key named in each request
  bool secretSet = false;   // whether a secret access key is configured
};
