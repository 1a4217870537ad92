#pragma once

#include <httplib.h>

#include <chrono>
#include <string>

#include "NonceMemory.h"
#include "gateway/GatewaySettings.h"

namespace velvo_gateway {

// Why a request was refused, or that it was accepted (`message` empty).
struct CheckResult {
  bool accepted = false;
  std::string message;
};

// The gateway's check of a NIMBO2-HMAC-SHA256 signature. It takes the host
// header, the request target, the signed headers and the body exactly as
// received, signs them again with its own key pair through the library's
// signer at the request's own date and nonce, and compares the result with
// the "authorization" value. The request's date must lie within
// `allowedSkew` of the gateway's clock, the credential scope must name that
// date, the gateway's region and service, and a nonce is accepted once.
// Safe to call from the server's worker threads at once.
class SignatureCheck {
 public:
  SignatureCheck(const nimbo_signer::GatewaySettings& keys, std::chrono::seconds allowedSkew);

  CheckResult check(const httplib::Request& request, std::chrono::system_clock::time_point now);

 private:
  nimbo_signer::GatewaySettings keys;  // read-only after construction
  std::chrono::seconds allowedSkew;
  NonceMemory nonces;
};

}  // namespace velvo_gateway
