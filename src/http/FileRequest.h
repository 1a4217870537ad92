#pragma once

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "http/TransferFigures.h"

namespace velvo_platform {
class ArrivingFile;
}

namespace HttpUtils {

class CurlHandle;
class PeerTrust;

// Whole-number progress of one download: (id, percent).
using FileProgressCallback = std::function<void(std::int64_t id, int percent)>;
// The one outcome of a download: (id, success, code, destination path).
using FileCompleteCallback =
    std::function<void(std::int64_t id, bool success, int code, const std::string& path)>;

// Fetches one URL into one file. The data goes into "<path>.tempfile" beside
// the destination (whatever stood there is removed first and a new file is
// made, never reached through a link) and is moved over the destination
// only once the whole file arrived (a 200 answer, or one continued by 206
// answers), so the destination keeps its earlier content or holds the
// whole download; the temporary file never outlives perform. Only http and
// https addresses are fetched, for the first request and for redirects,
// and at most 5 redirects are followed in all; the connection is closed
// after each request. An answer cut off in its head or its body fails
// (CURLE_PARTIAL_FILE, CURLE_RECV_ERROR) and leaves no file, unless bytes
// of the file had arrived and its server named a validator and byte
// ranges: then the download asks at once for the rest, guarded by
// If-Range, with up to three further requests in its one time limit (see
// DownloadResume). A continuation counts only when every byte of its
// Content-Range arrived; one that ends short is a drop like any other. An
// answer with the whole file, or of another version, starts the file over.
// A file larger than sizeLimit stops the download with
// codes::kDownloadTooLarge: at once when an answer announces such a length
// (Content-Length of a 200, the whole length of a 206), otherwise as soon
// as the bytes kept would pass it (an answer of unknown length).
//
// With tailFirst, the first request asks for the last bytes of the file
// only (a suffix range); a 206 answer with them names the whole length,
// and its bytes are written where they belong in the temporary file. The
// rest, from the first byte up to the end that came, is asked for next,
// guarded by If-Range with the first answer's validator, and written in
// its place. A 200 to either request is the whole file, as without it; a
// file no longer than the tail is whole in the first answer; a 206 that
// is not the range asked for starts the file over with a whole request. A
// drop in either part goes on from the bytes kept of that part, under the
// rules above; the planned second request is not one of the three further
// requests. Progress counts the bytes of the file wherever they lie.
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

  // libcurl write callback: writes the bytes of the file to the temporary
  // file and returns the count written; a short count stops the transfer.
  // The body of an answer that is not the file (an error page) is taken
  // and not written; one that does not continue the bytes kept stops it.
  static std::size_t writeFileData(char* data, std::size_t size, std::size_t count, void* request);

  // libcurl transfer-information callback: turns the download counts of a
  // 200 answer, or of a 206 answer that continues the file, into a whole
  // percentage of the file and reports it when it rose above the last one
  // (the bodies of error answers and redirects are not the file; a file
  // that starts over is reported again only once it passes where it was).
  // Returns 0, or 1 to stop the transfer when onProgress threw or
  // stopRequested is raised.
  static int reportProgress(void* request, curl_off_t expected, curl_off_t received,
                            curl_off_t uploadExpected, curl_off_t uploadSent);

  // libcurl header callback: reads each line into the head of the answer
  // arriving and, once the head of a 200 or 206 answer is whole, stops the
  // transfer (returns 0) when it announces a file larger than sizeLimit.
  static std::size_t readHeaderLine(char* line, std::size_t size, std::size_t count, void* request);

  // The file size a download allows when sizeLimit is 0 or less: 2 GiB.
  static constexpr std::int64_t kDefaultSizeLimit = std::int64_t{2} * 1024 * 1024 * 1024;

  std::string body;         // optional POST body
  std::string url;          // source URL
  std::string path;         // destination, UTF-8
  int code = 0;             // result code handed to onComplete
  bool success = false;     // outcome
  int connectTimeout = 0;   // seconds; 0 or less means 5
  int timeout = 0;          // seconds for the whole transfer; 0 or less means 100
  std::int64_t sizeLimit = 0;  // bytes of the file at most; 0 or less means kDefaultSizeLimit
  // Bytes at the end of the file asked for first (see above); 0 or less:
  // the file from its start. Only for a GET (no body).
  std::int64_t tailFirst = 0;
  std::map<std::string, std::string> cookies;
  // A PEM bundle (UTF-8 path) whose certificates the servers are verified
  // against instead of the system's roots; empty: the system's.
  std::string caFile;
  int lastPercent = 0;      // last percentage handed to onProgress
  std::int64_t id;          // caller's tag, first argument of both callables
  FileProgressCallback onProgress;
  FileCompleteCallback onComplete;
  // When set, raising it from any thread stops the transfer at libcurl's
  // next progress call (at least once a second, also while the server is
  // silent) with CURLE_ABORTED_BY_CALLBACK. Must outlive perform.
  const std::atomic<bool>* stopRequested = nullptr;
  std::FILE* file = nullptr;  // the open temporary file during perform
  // When set, hears on perform's thread what the download writes, so a
  // player can read the temporary file as it arrives: setLength from the
  // Content-Length of a 200 or the whole length of a 206; wrote after each
  // piece is written and flushed, at its offset; startOver whenever the
  // temporary file is made anew; finished once at the end (whole only
  // after the move into place), also when perform fails early.
  std::shared_ptr<velvo_platform::ArrivingFile> arriving;

  // What perform measured, for the download's report, set before
  // onComplete runs: the figures of the last request, the requests sent
  // (1 plus the continuations and restarts; 0 when none went out), the
  // bytes of the file kept when it ended, and whether a cut-off transfer
  // was continued where it broke.
  TransferFigures figures;
  int attempts = 0;
  std::int64_t bytes = 0;
  bool resumed = false;

 private:
  struct Transfer;

  // Sets the options of the first request on `handle`, with `limit`
  // seconds for the whole download and the peer verified against `trust`;
  // returns the first refusal, if any.
  CURLcode setFirstOptions(CurlHandle& handle, long limit, const PeerTrust& trust);
  // Settles a request that ended with `performed`: returns the byte the
  // next request asks from (0 with no last byte: the whole file again),
  // its last byte left in the transfer (-1: to the end), or -1 when the
  // download ends here with its outcome in success and code.
  std::int64_t settle(CURLcode performed, bool timeLeft);
  // Points `handle` at the next request: from `from` to the last byte
  // settle chose, guarded by If-Range,
  // at the address the last one reached, with the redirects and the time
  // (`left`) the download has left. Returns the first refusal, if any.
  CURLcode askAgain(CurlHandle& handle, std::int64_t from, long redirectsLeft,
                    std::chrono::milliseconds left);

  // Judges the answer of the running request by its status, once, when
  // its body begins or, for an empty body, when it ends; a whole answer
  // after bytes were kept empties the temporary file first. May throw
  // std::bad_alloc.
  void judgeAnswer(long status);
  // Makes the temporary file anew and empty, at the start of the download
  // and whenever the file starts over: whatever stood at its path is
  // removed first, and the new file is never reached through a link. False
  // when that failed and no file is open.
  bool startOver();

  // The state the callbacks share with the running download; null outside
  // perform.
  Transfer* transfer = nullptr;

  // Words for a person on why the download failed, from code.
  std::string failureWords() const;

  // Steps from the open temporary file to the moved destination; returns
  // false when no handle could be created. May throw std::bad_alloc.
  bool download();
};

}  // namespace HttpUtils
