#pragma once

#include <string>

namespace nimbo_signer {

// The outcome of one digest. `value` is lowercase hexadecimal text for
// Sha256 and the raw 32 MAC bytes for Sha256HMAC; `ok` is false when the
// crypto library failed, and `value` is then empty.
struct DigestResult {
  std::string value;
  bool ok = false;
};

}  // namespace nimbo_signer
