#pragma once

#include <string>

#include "gateway/GatewaySettings.h"
#include "gateway/GatewaySignature.h"

namespace nimbo_signer {

// The content type every gateway call is signed and sent with.
extern const char kGatewayContentType[];

// Signs a POST of `body` (exactly the bytes that will be sent) to `url` (the
// base URL and the endpoint path) with the settings in effect (gatewaySettings()), at the current time
// with a fresh nonce. `signedOk` reports the outcome; on failure (an empty
// access key id or secret) the three texts are empty. Runs on the calling
// thread; concurrent calls are independent.
GatewaySignature signGatewayRequest(const std::string& url, const std::string& body,
                                    bool& signedOk);

// The same with the given settings instead of the process-wide ones.
GatewaySignature signGatewayRequest(const GatewaySettings& settings, const std::string& url,
                                    const std::string& body, bool& signedOk);

}  // namespace nimbo_signer
