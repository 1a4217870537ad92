/*
 * Owns a libcurl easy handle and its header list, and frees the handle or returns it to an
 * EasyHandlePool when done. A non-null `pool` marks a borrowed handle. Destruction and move
 * assignment release through reset; discard first gives a borrowed handle to the pool's own
 * discard, so that reset cannot give it back for reuse.
 */
#include "http/CurlHandle.h"

#include <utility>

#include "http/CurlGlobal.h"
#include "http/EasyHandlePool.h"

namespace HttpUtils {

CurlHandle CurlHandle::create() {
  if (!ensureCurlGlobalInit()) return CurlHandle();
  return CurlHandle(curl_easy_init(), nullptr);
}

CurlHandle CurlHandle::take(EasyHandlePool& pool, const void* trust) {
  CURL* taken = pool.take(trust);
  // With nothing taken, `pool` stays null, so reset does not hand a null handle back.
  return CurlHandle(taken, taken == nullptr ? nullptr : &pool, trust);
}

CurlHandle CurlHandle::takeNew(EasyHandlePool& pool, const void* trust) {
  CURL* taken = pool.takeNew();
  return CurlHandle(taken, taken == nullptr ? nullptr : &pool, trust);
}

CurlHandle::CurlHandle(CurlHandle&& other) noexcept
    : handle(std::exchange(other.handle, nullptr)),
      pool(std::exchange(other.pool, nullptr)),
      trust(std::exchange(other.trust, nullptr)),
      headerList(std::exchange(other.headerList, nullptr)) {}

CurlHandle& CurlHandle::operator=(CurlHandle&& other) noexcept {
  if (this != &other) {
    reset();
    handle = std::exchange(other.handle, nullptr);
    pool = std::exchange(other.pool, nullptr);
    trust = std::exchange(other.trust, nullptr);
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

void CurlHandle::discard() noexcept {
  if (pool != nullptr) {
    pool->discard(handle);
    pool = nullptr;
    handle = nullptr;
  }
  reset();
}

void CurlHandle::reset() noexcept {
  if (pool != nullptr) {
    pool->giveBack(handle, trust);
  } else if (handle != nullptr) {
    curl_easy_cleanup(handle);
  }
  handle = nullptr;
  pool = nullptr;
  trust = nullptr;
  // Freed after the handle is released, because libcurl does not copy a header list set on a
  // handle.
  if (headerList != nullptr) curl_slist_free_all(headerList);
  headerList = nullptr;
}

}  // namespace HttpUtils
