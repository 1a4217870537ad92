#include "http/CurlGlobal.h"

#include <curl/curl.h>

#include <mutex>

#include "platform/CryptoLibrary.h"

namespace HttpUtils {

bool ensureCurlGlobalInit() {
  static std::once_flag once;
  static CURLcode result = CURLE_FAILED_INIT;
  std::call_once(once, [] {
    // OpenSSL first, so that libcurl's own initialisation of it does not
    // register OpenSSL's exit-time clean-up.
    velvo_platform::settleCryptoLibrary();
    result = curl_global_init(CURL_GLOBAL_DEFAULT);
  });
  return result == CURLE_OK;
}

}  // namespace HttpUtils
