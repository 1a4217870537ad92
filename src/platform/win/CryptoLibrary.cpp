#include "platform/CryptoLibrary.h"

#include <openssl/crypto.h>

#include <mutex>

namespace velvo_platform {

void settleCryptoLibrary() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Built with no-autoload-config it still loads a configuration file on
    // some lookups (a name outside its own tables) until told so.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT | OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
  });
}

}  // namespace velvo_platform
