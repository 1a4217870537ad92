/*
 * Computes SHA-256 over a string or a stream with libcrypto. Both overloads get a ready context
 * from startDigest, feed it, and let finishDigest turn the raw digest into hex. The context frees
 * itself on every return path, and any library failure comes back as a result with ok false.
 */
#include "signer/Sha256.h"

#include <openssl/evp.h>

#include <memory>

#include "signer/CryptoAlgorithms.h"
#include "signer/HexEncode.h"

namespace nimbo_signer {
namespace {

struct DigestContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextFree>;

// Null covers a missing algorithm, a failed allocation and a failed start alike, so callers test
// just once.
DigestContext startDigest() {
  const EVP_MD* md = sha256Algorithm();
  if (md == nullptr) return nullptr;
  DigestContext context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), md, nullptr) != 1) return nullptr;
  return context;
}

DigestResult finishDigest(EVP_MD_CTX* context) {
  unsigned char buffer[EVP_MAX_MD_SIZE] = {};
  unsigned int size = 0;
  DigestResult result;
  if (EVP_DigestFinal_ex(context, buffer, &size) != 1) return result;
  result.value = hexEncode(buffer, size);
  result.ok = true;
  return result;
}

}  // namespace

DigestResult Sha256::digestHex(const std::string& data) {
  DigestContext context = startDigest();
  if (!context || EVP_DigestUpdate(context.get(), data.data(), data.size()) != 1) return {};
  return finishDigest(context.get());
}

DigestResult Sha256::digestHex(std::istream& stream) {
  DigestContext context = startDigest();
  if (!context) return {};

  std::streampos start = stream.tellg();
  if (start == std::streampos(-1)) {
    start = 0;
    stream.clear();
  }
  stream.seekg(0, std::ios::beg);

  bool fed = true;
  char chunk[4096];
  // A stream of 5000 bytes takes two reads, 4096 and 904; the short one also sets the fail state,
  // which ends the loop.
  while (stream.good()) {
    stream.read(chunk, sizeof chunk);
    const std::streamsize count = stream.gcount();
    // The read that reaches the end sets eof but still delivers its bytes.
    if (count > 0 && EVP_DigestUpdate(context.get(), chunk, static_cast<size_t>(count)) != 1) {
      fed = false;
      break;
    }
  }

  // Clearing comes first, because seekg does nothing on a failed stream. Both steps run before the
  // failure return, so the stream is restored either way.
  stream.clear();
  stream.seekg(start);
  if (!fed) return {};
  return finishDigest(context.get());
}

}  // namespace nimbo_signer
