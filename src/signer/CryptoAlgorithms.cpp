#include "signer/CryptoAlgorithms.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/params.h>

namespace nimbo_signer {
namespace {

// Set by src/signer/CMakeLists.txt for the Windows build, whose OpenSSL is
// the library's own: there libcrypto is told, before its first use, that it
// reads no configuration file in this process. Built with
// no-autoload-config it still loads one on some lookups (a name or object
// identifier outside its own tables) until told so; libcurl tells it the
// same when it starts.
void settleOpenSslConfiguration() {
#ifdef VELVO_OPENSSL_WITHOUT_CONFIGURATION
  OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
#endif
}

// Each holder is constructed inside a function-local static, so its
// destructor runs before libcrypto's own exit-time clean-up, which was
// registered while the first fetch initialised the library.
struct FetchedDigest {
  FetchedDigest() {
    settleOpenSslConfiguration();
    md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  }
  ~FetchedDigest() { EVP_MD_free(md); }
  FetchedDigest(const FetchedDigest&) = delete;
  FetchedDigest& operator=(const FetchedDigest&) = delete;
  EVP_MD* md = nullptr;
};

struct MacTemplate {
  MacTemplate() {
    settleOpenSslConfiguration();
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
  static const FetchedDigest digest;
  return digest.md;
}

const EVP_MAC_CTX* hmacSha256Template() {
  static const MacTemplate hmac;
  return hmac.context;
}

}  // namespace nimbo_signer
