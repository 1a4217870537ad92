#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velvo_gateway {

// The parts of an "authorization" value of the NIMBO2-HMAC-SHA256 scheme:
//   NIMBO2-HMAC-SHA256 Credential=<key>/<date>/<region>/<service>/nimbo2_request,
//   SignedHeaders=<name>;<name>..., Signature=<64 hex>
struct AuthorizationHeader {
  std::string accessKeyId;
  std::string scopeDate;     // YYYYMMDD
  std::string region;
  std::string serviceName;
  std::vector<std::string> signedHeaders;
  std::string signature;
};

// The parts of `value`, or nothing when it is not of the form above (another
// algorithm, a missing or extra element, a scope not ending in
// "nimbo2_request", an empty signed-header list or signature).
std::optional<AuthorizationHeader> parseAuthorization(const std::string& value);

}  // namespace velvo_gateway
