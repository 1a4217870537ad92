#pragma once

#include <string>

namespace nimbo_signer {

// The outcome of one Sha256 digest: `value` is lowercase hexadecimal text;
// `ok` is false when the crypto library failed, and `value` is then empty.
// (A MAC, which is key material, comes as a MacResult: Sha256HMAC.h.)
struct DigestResult {
  std::string value;
  bool ok = false;
};

}  // namespace nimbo_signer
