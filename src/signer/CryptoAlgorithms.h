#pragma once

#include <openssl/evp.h>

namespace nimbo_signer {

// The SHA-256 digest and the HMAC algorithm of the default provider,
// fetched once per process on first use (thread-safe) and kept until exit,
// so no digest call pays for an implicit fetch. Null when the library
// cannot supply them. The objects are shared and must not be modified.
const EVP_MD* sha256Algorithm();
EVP_MAC* hmacAlgorithm();

}  // namespace nimbo_signer
