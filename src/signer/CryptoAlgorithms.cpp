#include "signer/CryptoAlgorithms.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/params.h>

#include "platform/CryptoLibrary.h"

namespace nimbo_signer {
namespace {

// Each holder is made on first use and never destroyed: a worker may still
// be signing while the process exits, and OpenSSL itself is told to leave
// its state in place then (settleCryptoLibrary).
struct FetchedDigest {
  FetchedDigest() {
    velvo_platform::settleCryptoLibrary();
    md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  }
  ~FetchedDigest() { EVP_MD_free(md); }
  FetchedDigest(const FetchedDigest&) = delete;
  FetchedDigest& operator=(const FetchedDigest&) = delete;
  EVP_MD* md = nullptr;
};

struct MacTemplate {
  MacTemplate() {
    velvo_platform::settleCryptoLibrary();
    mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    if (mac != nullptr) context = EVP_MAC_CTX_new(mac);
    if (context == nullptr) return;
    char digestName[] = "SHA256";
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName, 0),
        OSSL_PARAM_construct_end()};
    if (EVP_MAC_CTX_set_params(context, params) != 1) {
      EVP_MAC_CTX_free(context);
      context = nullptr;
    }
  }
  ~MacTemplate() {
    EVP_MAC_CTX_free(context);
    EVP_MAC_free(mac);
  }
  MacTemplate(const MacTemplate&) = delete;
  MacTemplate& operator=(const MacTemplate&) = delete;
  EVP_MAC* mac = nullptr;
  EVP_MAC_CTX* context = nullptr;
};

}  // namespace

const EVP_MD* sha256Algorithm() {
  static const FetchedDigest* const digest = new FetchedDigest();
  return digest->md;
}

const EVP_MAC_CTX* hmacSha256Template() {
  static const MacTemplate* const hmac = new MacTemplate();
  return hmac->context;
}

}  // namespace nimbo_signer
