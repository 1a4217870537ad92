/*
 * Initialises OpenSSL once, without its atexit cleanup; concurrent callers wait for the first.
 */
#include "platform/CryptoLibrary.h"

#include <openssl/crypto.h>

#include <mutex>

namespace velvo_platform {

void settleCryptoLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr); });
}

}  // namespace velvo_platform
