#pragma once

#include <openssl/evp.h>

namespace nimbo_signer {

// The SHA-256 digest of the default provider, fetched once per process on
// first use (thread-safe) and kept until exit, so no digest call pays for an
// implicit fetch. Null when the library cannot supply it. Shared; read only.
const EVP_MD* sha256Algorithm();

// An HMAC context bound to SHA-256 but to no key, made once per process on
// first use (thread-safe). Calls duplicate it into a context of their own
// instead of naming the digest again, which would fetch it anew each time.
// Null when the library cannot supply it. Shared; only ever duplicated.
const EVP_MAC_CTX* hmacSha256Template();

}  // namespace nimbo_signer
