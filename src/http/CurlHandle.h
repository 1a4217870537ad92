#pragma once

#include <curl/curl.h>

#include <string>
#include <vector>

namespace HttpUtils {

class EasyHandlePool;

// Owns one libcurl easy handle and the header list given to it, for one
// transfer on one thread. Move-only; the destructor (or reset) first cleans
// up the handle, or gives it back to the pool it came from (which resets
// it), and then frees the list, which libcurl may read until then.
class CurlHandle {
 public:
  // Initialises libcurl once per process, then creates a handle. The result
  // is empty (false) when either step fails.
  static CurlHandle create();
  // A handle taken from `pool` for transfers of `trust` (see
  // EasyHandlePool::take), given back to it with that trust at the end;
  // empty when the pool has none and cannot make one.
  static CurlHandle take(EasyHandlePool& pool, const void* trust = nullptr);
  // A new handle of `pool` (EasyHandlePool::takeNew) for transfers of
  // `trust`, given back with it at the end.
  static CurlHandle takeNew(EasyHandlePool& pool, const void* trust = nullptr);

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

  // Releases the handle (cleaned up, or given back to its pool), then the
  // list; the holder is empty afterwards.
  void reset() noexcept;
  // As reset, but the handle is cleaned up even when it came from a pool.
  void discard() noexcept;

 private:
  CurlHandle(CURL* owned, EasyHandlePool* home, const void* trust = nullptr)
      : handle(owned), pool(home), trust(trust) {}

  CURL* handle = nullptr;
  EasyHandlePool* pool = nullptr;  // where the handle goes back; null: cleaned up
  const void* trust = nullptr;     // what it goes back with
  curl_slist* headerList = nullptr;
};

}  // namespace HttpUtils
