#pragma once

#include <string>

#include "gateway/GatewaySettings.h"

namespace nimbo_signer {

// Whether `url` is "http://" or "https://" followed by a host alone: a
// name of letters, digits, "-", "." and "_" or a bracketed IPv6 address,
// optionally ":" and a port from 1 to 65535; no user, path, query,
// fragment or trailing "/".
bool isGatewayBaseUrl(const std::string& url);

// Whether `text` holds a control character (below 0x20, or 0x7F).
bool hasControlCharacter(const std::string& text);

// Whether settings given by the host can work: a key pair that is not
// empty, a base URL as isGatewayBaseUrl accepts, no control character in
// any value. The region and service name may be empty.
bool isUsableHostSettings(const GatewaySettings& settings);

}  // namespace nimbo_signer
