#include "http/CurlHandle.h"

#include <utility>

#include "http/CurlGlobal.h"

namespace HttpUtils {

CurlHandle CurlHandle::create() {
  if (!ensureCurlGlobalInit()) return CurlHandle();
  return CurlHandle(curl_easy_init());
}

CurlHandle::CurlHandle(CurlHandle&& other) noexcept
    : handle(std::exchange(other.handle, nullptr)),
      headerList(std::exchange(other.headerList, nullptr)) {}

CurlHandle& CurlHandle::operator=(CurlHandle&& other) noexcept {
  if (this != &other) {
    reset();
    handle = std::exchange(other.handle, nullptr);
    headerList = std::exchange(other.headerList, nullptr);
  }
  return *this;
}

CurlHandle::~CurlHandle() { reset(); }

bool CurlHandle::appendHeader(const std::string& line) {
  curl_slist* extended = curl_slist_append(headerList, line.c_str());
  if (extended == nullptr) return false;
  // A failed append returns null and leaves the old list intact, so headerList moves on only after
  // success.
  headerList = extended;
  return true;
}

bool CurlHandle::replaceHeaders(const std::vector<std::string>& lines) {
  curl_slist* replacement = nullptr;
  for (const std::string& line : lines) {
    curl_slist* extended = curl_slist_append(replacement, line.c_str());
    if (extended == nullptr) {
      if (replacement != nullptr) curl_slist_free_all(replacement);
      return false;
    }
    replacement = extended;
  }
  // The old list goes only once the new one is complete, so a failure keeps the previous headers.
  if (headerList != nullptr) curl_slist_free_all(headerList);
  headerList = replacement;
  return true;
}

void CurlHandle::reset() noexcept {
  if (handle != nullptr) curl_easy_cleanup(handle);
  handle = nullptr;
  if (headerList != nullptr) curl_slist_free_all(headerList);
  headerList = nullptr;
}

}  // namespace HttpUtils
