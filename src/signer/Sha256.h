#pragma once

#include <istream>
#include <string>

#include "signer/DigestResult.h"

namespace nimbo_signer {

// SHA-256 through libcrypto, as lowercase hexadecimal text. Stateless: each
// call makes and frees its own digest context, so one instance serves any
// number of calls and any number of threads at once.
class Sha256 {
 public:
  virtual ~Sha256() = default;

  // Digest of every byte of `data` (embedded zero bytes included), fed in
  // one update without a copy.
  DigestResult digestHex(const std::string& data);

  // Digest of the whole of `stream` from byte 0, read in 4096-byte chunks.
  // The stream's state is cleared and its read position restored afterwards
  // (position 0 when it had none). A stream that cannot be read contributes
  // no bytes.
  DigestResult digestHex(std::istream& stream);
};

}  // namespace nimbo_signer
