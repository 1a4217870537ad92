#pragma once

// The steps of signGatewayRequest, apart so that tests can sign a gateway
// call at a fixed time with a fixed nonce.

#include <chrono>
#include <string>

#include "signer/SigningRequest.h"
#include "gateway/GatewaySettings.h"
#include "gateway/GatewaySignature.h"

namespace nimbo_signer {

// A POST to `url` with the gateway content type and `body` as its stream
// (an empty body gives an empty stream, not a null one).
SigningRequest makeGatewaySigningRequest(const std::string& url, const std::string& body);

// signGatewayRequest signed as of `now` with `nonce`.
GatewaySignature signGatewayRequestAt(const GatewaySettings& settings, const std::string& url,
                                      const std::string& body,
                                      std::chrono::system_clock::time_point now,
                                      const std::string& nonce, bool& signedOk);

}  // namespace nimbo_signer
