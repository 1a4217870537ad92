#include "http/RootsAhead.h"

#include <openssl/x509_vfy.h>

#include "http/TrustSource.h"
#include "platform/CryptoLibrary.h"

namespace HttpUtils {

void readRootsAhead(const std::string& caFile) {
  try {
    // This read may be the process's first use of OpenSSL: it must not
    // tear itself down at exit under another read.
    velvo_platform::settleCryptoLibrary();
    if (const std::shared_ptr<TrustSource> source = TrustSource::current(caFile)) {
      X509_STORE_free(source->roots());
    }
  } catch (...) {
  }
}

}  // namespace HttpUtils
