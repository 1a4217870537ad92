#pragma once

#include <memory>

#include "http/HttpRequest.h"
#include "gateway/GatewaySignature.h"

namespace nimbo_signer {

// Attaches a signature to the request that will carry it: "authorization",
// "x-nimbo-date", "x-nimbo-nonce" and the signed content type, in that
// order. An incomplete signature (any of its three texts empty) is refused:
// false, and the request is left as it was. Runs on the caller's thread.
bool applyGatewaySignature(std::shared_ptr<HttpUtils::HttpRequest>& request,
                           const GatewaySignature& signature);
// The same on the request itself (a fresh signature replaces the old one).
bool applyGatewaySignature(HttpUtils::HttpRequest& request, const GatewaySignature& signature);

}  // namespace nimbo_signer
