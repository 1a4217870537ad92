#include "signer/Sha256HMAC.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <memory>

#include "signer/CryptoAlgorithms.h"

namespace nimbo_signer {
namespace {

struct MacContextFree {
  void operator()(EVP_MAC_CTX* context) const { EVP_MAC_CTX_free(context); }
};
using MacContext = std::unique_ptr<EVP_MAC_CTX, MacContextFree>;

}  // namespace

DigestResult Sha256HMAC::mac(const std::string& data, const std::string& key) {
  DigestResult result;
  const EVP_MAC_CTX* bound = hmacSha256Template();
  if (bound == nullptr) return result;
  MacContext context(EVP_MAC_CTX_dup(bound));
  if (!context) return result;

  // data() is never null, so an empty key is a key of length 0 rather than
  // "keep the previous key".
  const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.data());
  const auto* dataBytes = reinterpret_cast<const unsigned char*>(data.data());
  unsigned char buffer[EVP_MAX_MD_SIZE] = {};
  size_t length = 0;
  if (EVP_MAC_init(context.get(), keyBytes, key.size(), nullptr) == 1 &&
      EVP_MAC_update(context.get(), dataBytes, data.size()) == 1 &&
      EVP_MAC_final(context.get(), buffer, &length, sizeof buffer) == 1) {
    result.value.assign(reinterpret_cast<const char*>(buffer), length);
    result.ok = true;
  }
  // Intermediate MACs are key material of the next step.
  OPENSSL_cleanse(buffer, sizeof buffer);
  return result;
}

}  // namespace nimbo_signer
