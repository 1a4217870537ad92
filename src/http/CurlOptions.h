#pragma once

#include <curl/curl.h>

#include <type_traits>

namespace HttpUtils {

// Sets options on one easy handle in order and keeps the first failure:
// once an option is refused, the later ones are skipped and result() names
// the refusal, which the caller reports as the transfer's outcome.
class CurlOptions {
 public:
  explicit CurlOptions(CURL* handle) : handle(handle) {}

  // `value` must have the type libcurl reads for `option`: long for the
  // numeric and flag options, a pointer (data or function) otherwise.
  template <typename T>
  CurlOptions& set(CURLoption option, T value) {
    static_assert(std::is_same_v<T, long> || std::is_pointer_v<T>,
                  "libcurl reads options as long or as a pointer");
    if (failure == CURLE_OK) failure = curl_easy_setopt(handle, option, value);
    return *this;
  }

  // Lets the transfer speak plain HTTP and HTTPS alone, for its first
  // address and for any redirect: an address of another scheme (file:,
  // ftp:, ...) fails with CURLE_UNSUPPORTED_PROTOCOL before anything is read.
  CurlOptions& webProtocolsOnly() {
    set(CURLOPT_PROTOCOLS_STR, kWebProtocols);
    return set(CURLOPT_REDIR_PROTOCOLS_STR, kWebProtocols);
  }

  // Records a failure found while preparing a value (such as a header line
  // that could not be allocated); the first failure wins.
  void fail(CURLcode code) {
    if (failure == CURLE_OK) failure = code;
  }

  CURLcode result() const { return failure; }

 private:
  static constexpr const char* kWebProtocols = "http,https";

  CURL* handle;
  CURLcode failure = CURLE_OK;
};

}  // namespace HttpUtils
