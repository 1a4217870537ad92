#pragma once

#include <string>

namespace nimbo_signer {

// Where the gateway is and the key pair its calls are signed with.
struct GatewaySettings {
  std::string baseUrl;          // scheme and host, no trailing "/"
  std::string region;           // credential scope region
  std::string serviceName;      // credential scope service
  std::string accessKeyId;      // named in the "authorization" header
  std::string secretAccessKey;  // feeds the signing key only; never sent or printed
};

// The process-wide settings, read once on first use from any thread and
// read-only afterwards. Each value comes from its environment variable when
// that is set and not empty, else from the JSON file named by
// VELVO_GATEWAY_CONFIG (members "baseUrl", "region", "serviceName",
// "accessKeyId", "secretAccessKey"):
//   VELVO_GATEWAY_URL, VELVO_GATEWAY_REGION, VELVO_GATEWAY_SERVICE,
//   VELVO_ACCESS_KEY_ID, VELVO_SECRET_ACCESS_KEY.
// The region defaults to "cn-north-1". A missing, unreadable or malformed
// file gives nothing; an empty key then makes every gateway call fail to
// sign. Trailing "/" of the base URL are removed.
const GatewaySettings& gatewaySettings();

}  // namespace nimbo_signer
