#include "signer/CryptoAlgorithms.h"

namespace nimbo_signer {
namespace {

// Owns one fetched algorithm. Constructed inside a function-local static,
// so its destructor runs before libcrypto's own exit-time clean-up, which
// was registered while the fetch initialised the library.
struct FetchedDigest {
  FetchedDigest() : md(EVP_MD_fetch(nullptr, "SHA256", nullptr)) {}
  ~FetchedDigest() { EVP_MD_free(md); }
  FetchedDigest(const FetchedDigest&) = delete;
  FetchedDigest& operator=(const FetchedDigest&) = delete;
  EVP_MD* md;
};

struct FetchedMac {
  FetchedMac() : mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr)) {}
  ~FetchedMac() { EVP_MAC_free(mac); }
  FetchedMac(const FetchedMac&) = delete;
  FetchedMac& operator=(const FetchedMac&) = delete;
  EVP_MAC* mac;
};

}  // namespace

const EVP_MD* sha256Algorithm() {
  static const FetchedDigest digest;
  return digest.md;
}

EVP_MAC* hmacAlgorithm() {
  static const FetchedMac mac;
  return mac.mac;
}

}  // namespace nimbo_signer
