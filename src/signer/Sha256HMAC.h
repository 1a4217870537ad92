#pragma once

#include <string>

#include "signer/DigestResult.h"

namespace nimbo_signer {

// HMAC-SHA256 through libcrypto's MAC interface, as raw bytes. Stateless:
// each call makes and frees its own MAC context, so one instance serves any
// number of calls and threads at once.
class Sha256HMAC {
 public:
  virtual ~Sha256HMAC() = default;

  // HMAC-SHA256 of `data` under `key` (data first, key second; both taken
  // byte for byte, an empty key included). `value` holds the 32 raw MAC
  // bytes, which may contain zero bytes.
  DigestResult mac(const std::string& data, const std::string& key);
};

}  // namespace nimbo_signer
