#include "http/CurlGlobal.h"

#include <curl/curl.h>

#include <mutex>

namespace HttpUtils {

bool ensureCurlGlobalInit() {
  static std::once_flag once;
  static CURLcode result = CURLE_FAILED_INIT;
  std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
  return result == CURLE_OK;
}

}  // namespace HttpUtils
