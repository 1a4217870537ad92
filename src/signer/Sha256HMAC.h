#pragma once

#include <string_view>

#include "signer/SecretText.h"

namespace nimbo_signer {

// The outcome of one MAC: the raw bytes, held as the key material they are
// (each MAC of the signing-key derivation keys the next), and whether the
// crypto library succeeded; `value` is empty when it did not.
struct MacResult {
  SecretText value;
  bool ok = false;
};

// HMAC-SHA256 through libcrypto's MAC interface, as raw bytes. Stateless:
// each call makes and frees its own MAC context, so one instance serves any
// number of calls and threads at once.
class Sha256HMAC {
 public:
  virtual ~Sha256HMAC() = default;

  // HMAC-SHA256 of `data` under `key` (data first, key second; both taken
  // byte for byte, an empty key included). `value` holds the 32 raw MAC
  // bytes, which may contain zero bytes.
  MacResult mac(std::string_view data, std::string_view key);
};

}  // namespace nimbo_signer
