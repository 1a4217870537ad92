#include "http/RootsAhead.h"

#include <openssl/x509_vfy.h>

#include "http/TrustSource.h"

namespace HttpUtils {

void readRootsAhead(const std::string& caFile) {
  try {
    if (const std::shared_ptr<TrustSource> source = TrustSource::current(caFile)) {
      X509_STORE_free(source->roots());
    }
  } catch (...) {
  }
}

}  // namespace HttpUtils
