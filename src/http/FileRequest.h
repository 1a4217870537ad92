#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

namespace HttpUtils {

// Whole-number progress of one download: (id, percent).
using FileProgressCallback = std::function<void(std::int64_t id, int percent)>;
// The one outcome of a download: (id, success, code, destination path).
using FileCompleteCallback =
    std::function<void(std::int64_t id, bool success, int code, const std::string& path)>;

// Fetches one URL into one file. The data goes into "<path>.tempfile" beside
// the destination and is moved over the destination only after a complete
// transfer with status 200, so the destination keeps its earlier content or
// holds the whole download; the temporary file never outlives perform.
// Only http and https addresses are fetched, for the first request and for
// redirects, and at most 5 redirects are followed; the connection is not
// reused. An answer cut off in its head or its body fails
// (CURLE_PARTIAL_FILE) and leaves no file.
//
// Thread safety: none inside. One worker thread configures and performs a
// request; onProgress and onComplete run on that thread before perform
// returns. Two requests for the same destination at once share one
// temporary file and must be kept apart by their user.
class FileRequest {
 public:
  // Stores the three values; every other field keeps its default below.
  FileRequest(std::int64_t id, std::string url, const std::string& path);

  FileRequest(const FileRequest&) = delete;
  FileRequest& operator=(const FileRequest&) = delete;

  // Runs the download on the calling thread. Reports whole percentages to
  // onProgress while the size is known (only on change; never 0 first; 100
  // last on success) and then once to onComplete with (id, success, code,
  // path): code 0 on success, -1 when the temporary file cannot be opened,
  // otherwise the libcurl result code or the HTTP status. When no libcurl
  // handle can be created, code becomes -1 and neither callable is called.
  // The outcome also stays in success and code. Never throws.
  void perform();

  // libcurl write callback: writes the bytes to the temporary file and
  // returns the count written; a short count stops the transfer.
  static std::size_t writeFileData(char* data, std::size_t size, std::size_t count, void* request);

  // libcurl transfer-information callback: turns the download counts of a
  // 200 answer into a whole percentage and reports it when it changed (the
  // bodies of error answers and redirects are not the file). Returns 0, or 1
  // to stop the transfer when onProgress threw.
  static int reportProgress(void* request, curl_off_t expected, curl_off_t received,
                            curl_off_t uploadExpected, curl_off_t uploadSent);

  std::string body;         // optional POST body
  std::string url;          // source URL
  std::string path;         // destination, UTF-8
  int code = 0;             // result code handed to onComplete
  bool success = false;     // outcome
  int connectTimeout = 0;   // seconds; 0 or less means 5
  int timeout = 0;          // seconds for the whole transfer; 0 or less means 100
  std::map<std::string, std::string> cookies;
  int lastPercent = 0;      // last percentage handed to onProgress
  std::int64_t id;          // caller's tag, first argument of both callables
  FileProgressCallback onProgress;
  FileCompleteCallback onComplete;
  std::FILE* file = nullptr;  // the open temporary file during perform

 private:
  // The handle of the running transfer, for status queries from the
  // progress callback; null outside perform.
  CURL* transferHandle = nullptr;

  // Steps from the open temporary file to the moved destination; returns
  // false when no handle could be created. May throw std::bad_alloc.
  bool download();
};

}  // namespace HttpUtils
