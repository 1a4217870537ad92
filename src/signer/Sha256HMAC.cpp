#include "signer/Sha256HMAC.h"

#include <openssl/evp.h>

#include <memory>

#include "signer/CryptoAlgorithms.h"

namespace nimbo_signer {
namespace {

struct MacContextFree {
  void operator()(EVP_MAC_CTX* context) const { EVP_MAC_CTX_free(context); }
};
using MacContext = std::unique_ptr<EVP_MAC_CTX, MacContextFree>;

// Any pointer that is not null: an empty key must be a key of length 0,
// where a null one would mean "keep the previous key".
const unsigned char* bytesOf(std::string_view text) {
  static const unsigned char kNone = 0;
  return text.empty() ? &kNone : reinterpret_cast<const unsigned char*>(text.data());
}

}  // namespace

MacResult Sha256HMAC::mac(std::string_view data, std::string_view key) {
  MacResult result;
  const EVP_MAC_CTX* bound = hmacSha256Template();
  if (bound == nullptr) return result;
  MacContext context(EVP_MAC_CTX_dup(bound));
  if (!context) return result;

  // The MAC is written straight into the secret's own buffer, so no other
  // copy of it is left to wipe.
  SecretText out = SecretText::zeroed(EVP_MAX_MD_SIZE);
  size_t length = 0;
  if (EVP_MAC_init(context.get(), bytesOf(key), key.size(), nullptr) == 1 &&
      EVP_MAC_update(context.get(), bytesOf(data), data.size()) == 1 &&
      EVP_MAC_final(context.get(), reinterpret_cast<unsigned char*>(out.data()), &length,
                    out.size()) == 1) {
    out.shrink(length);
    result.value = std::move(out);
    result.ok = true;
  }
  return result;
}

}  // namespace nimbo_signer
