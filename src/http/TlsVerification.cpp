#include "http/TlsVerification.h"

#include <curl/curl.h>

namespace HttpUtils {
namespace {

// Set by src/http/CMakeLists.txt for the Windows build.
#ifdef VELVO_TLS_SYSTEM_STORE
constexpr bool kSystemStore = true;
#else
constexpr bool kSystemStore = false;
#endif

}  // namespace

void requireVerifiedPeer(CurlOptions& options) {
  options.set(CURLOPT_SSL_VERIFYPEER, 1L);
  options.set(CURLOPT_SSL_VERIFYHOST, 2L);
  if constexpr (kSystemStore) options.set(CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
}

}  // namespace HttpUtils
