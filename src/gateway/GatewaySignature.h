#pragma once

#include <string>

namespace nimbo_signer {

// The three header values of one gateway signature; all empty after a
// failed signing.
struct GatewaySignature {
  std::string nonce;          // "x-nimbo-nonce", 34 characters
  std::string date;           // "x-nimbo-date", 16 characters
  std::string authorization;  // "authorization"
};

}  // namespace nimbo_signer
