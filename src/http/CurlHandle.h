#pragma once

#include <curl/curl.h>

#include <string>
#include <vector>

namespace HttpUtils {

// Owns one libcurl easy handle and the header list given to it, for one
// transfer on one thread. Move-only; the destructor (or reset) first cleans
// up the handle, and then frees the list, which libcurl may read until
// then.
class CurlHandle {
 public:
  // Initialises libcurl once per process, then creates a handle. The result
  // is empty (false) when either step fails.
  static CurlHandle create();

  CurlHandle() = default;
  CurlHandle(CurlHandle&& other) noexcept;
  CurlHandle& operator=(CurlHandle&& other) noexcept;
  CurlHandle(const CurlHandle&) = delete;
  CurlHandle& operator=(const CurlHandle&) = delete;
  ~CurlHandle();

  explicit operator bool() const { return handle != nullptr; }
  CURL* get() const { return handle; }

  // Appends one header line to the owned list; false when libcurl could not
  // allocate it (the list keeps its earlier lines).
  bool appendHeader(const std::string& line);
  // Puts a list of exactly `lines` in place of the owned one; false when
  // libcurl could not allocate it (the earlier list stays). The caller hands
  // the new list to the handle (CURLOPT_HTTPHEADER) before the next
  // transfer: the handle still points at the freed one until then.
  bool replaceHeaders(const std::vector<std::string>& lines);
  // The owned list, null while no line was appended.
  curl_slist* headers() const { return headerList; }

  // Cleans up the handle, then frees the list; the holder is empty
  // afterwards.
  void reset() noexcept;

 private:
  explicit CurlHandle(CURL* owned) : handle(owned) {}

  CURL* handle = nullptr;
  curl_slist* headerList = nullptr;
};

}  // namespace HttpUtils
