/*
 * Turns a numeric code into fixed words, first by exact lookup in constant tables, then by range.
 * The same number can stand in two tables with different words, so codeMeaning searches the table
 * of the caller's context first, then the library's own, and only then settles for general words
 * covering a band of codes. codeMeaningAnyContext tries all three tables before it accepts such
 * general words. Nothing here keeps state, and the results point to string literals, which a
 * caller must not free.
 */
#include "api/CodeMeanings.h"

#include <cstddef>

#include <velvomusic/api/ResultCodes.h>

namespace velvo_api {
namespace {

namespace codes = velvomusic::codes;

// Results of the C interface's calls (never a callable's code).
constexpr int kInvalidArgument = -100;
// Has its row in kLibrary, which both contexts fall back to. Without that row, -101 would read as
// "the service's own answer code" for a gateway call.
constexpr int kOutOfResources = -101;

// One row of a table. A code may appear in several tables, but should appear once within a table.
struct Meaning {
  int code;
  // Must point to a string literal, because the pointer itself is handed to the host. A null here
  // would look like a miss to the callers of find.
  const char* words;
};

// The library's own codes and the C interface's results, whatever the context.
constexpr Meaning kLibrary[] = {
    {codes::kAnswerTooLarge,
     "the gateway's answer was larger than 64 MiB and was not read (check that the base URL "
     "names the gateway)"},
    {codes::kNotSent,
     "the request was not sent: no key pair to sign it with (configure the gateway's base "
     "URL, access key id and secret)"},
    {codes::kUnsafeFormat, "the format may not name a file: use ASCII letters and digits only"},
    {codes::kCancelled, "the download was cancelled"},
    {codes::kDownloadTooLarge,
     "the download's file was larger than the download size limit (see setDownloadSizeLimit)"},
    {codes::kNoWorkDirectory,
     "no work directory was set, so there is no cache to download into (call "
     "setWorkDirectory before Create)"},
    {codes::kLockUnusable,
     "something that is not a lock file stands at the track's \"<id>.<format>.lock\" path in "
     "the music directory and could not be removed"},
    {codes::kNoDownloadAddress,
     "the download answer reported success but gave no address to fetch (a fault of the "
     "service's answer; try again, or report the track)"},
    {codes::kOutOfMemory, "memory ran out while the answer was read (free memory, or ask for a smaller page)"},
    {kInvalidArgument, "invalid argument: a null handle or callable, or a record too short"},
    {kOutOfResources, "out of memory, or no thread could be started"},
};

// A gateway call's answer codes: the service names its own codes like the
// HTTP statuses, and the transport's status stands in when the answer had
// no code of its own.
constexpr Meaning kGatewayCall[] = {
    {codes::kUnreadableAnswer,
     "no readable answer from the gateway: it could not be reached (refused, name not "
     "resolved, certificate refused, timed out) or its answer had no code (the call report's "
     "curlCode and httpStatus tell which; check the base URL, the network and the CA file)"},
    {200, "success"},
    {400, "bad request: the service refused the call's fields"},
    {401,
     "unauthorized: the gateway refused the call's signature (check the key pair, the service "
     "name, the region and the clock)"},
    {403, "forbidden: the key pair may not make this call"},
    {404, "not found: no such endpoint or item (check the base URL and the id)"},
    {408, "the service timed out"},
    {429, "too many requests: the gateway limits this key pair's rate (try again later)"},
    {500, "internal error of the service"},
    {502, "bad gateway: the gateway could not reach the service"},
    {503, "service unavailable (try again later)"},
    {504, "gateway timeout: the service did not answer the gateway in time"},
};

// A download's outcome once its transfer was tried: the library's codes,
// the download address's HTTP statuses and libcurl's result codes.
constexpr Meaning kDownload[] = {
    {codes::kDownloaded,
     "done: the transfer finished (with success the file is in the cache; without, it could "
     "not be moved into place: check the music directory's space and permissions)"},
    {codes::kTemporaryFileFailed,
     "no temporary or lock file could be made in the music directory, or no transfer could be "
     "set up (check that the work directory exists and is writable)"},
    {401, "unauthorized: the download address refused the file (it may have expired: ask for "
          "the download again)"},
    {403, "forbidden: the download address refused the file (it may have expired: ask for the "
          "download again)"},
    {404, "not found: no file at the download address"},
    {410, "gone: the file at the download address was removed"},
    {416, "range not satisfiable: the download address refused to continue the file"},
    {429, "too many requests to the download address (try again later)"},
    {500, "internal error of the download address's server"},
    {502, "bad gateway at the download address"},
    {503, "the download address's server is unavailable (try again later)"},
    {504, "gateway timeout at the download address"},
    {1, "the download address's scheme is not http or https"},
    {3, "malformed download address"},
    {5, "cannot resolve the proxy's host name (check the proxy settings)"},
    {6, "cannot resolve the download address's host name (check the network and its "
        "name server)"},
    {7, "cannot connect to the download address (server down, or a firewall)"},
    {18, "the transfer ended before the whole file arrived"},
    {23, "cannot write the file (check the disk's free space)"},
    {26, "cannot read what was to be sent"},
    {27, "out of memory"},
    {28, "the transfer timed out (the download time limit, or below 1 byte a second "
         "for 12 s)"},
    {33, "the server did not continue the file where asked"},
    {35, "the TLS handshake with the download address failed"},
    {42, "the transfer was stopped"},
    {47, "too many redirects (more than 5)"},
    {52, "the server sent nothing"},
    {55, "sending the request failed"},
    {56, "the connection broke while receiving"},
    {58, "a problem with the local client certificate"},
    {60, "the server's certificate is not trusted (check the CA file and the system's "
         "clock)"},
    {61, "unrecognised content encoding"},
    {63, "the file is larger than allowed"},
    {77, "the CA file could not be read"},
    {92, "an HTTP/2 stream failed"},
};

// Scans from the top and stops at the first match, so a second row with the same code in one table
// would never be seen. Taking the array by reference keeps its length, so new rows are covered
// without a count to update.
template <std::size_t N>
const char* find(const Meaning (&table)[N], int code) noexcept {
  for (const Meaning& entry : table) {
    if (entry.code == code) return entry.words;
  }
  // Null means "not in this table" and lets the callers try the next one. Both public functions
  // end in a literal, so it does not reach the host.
  return nullptr;
}

}  // namespace

const char* codeMeaningAnyContext(int code) noexcept {
  // The gateway's table goes first, so 404, which a download lists too, reads as "no such endpoint
  // or item" here.
  if (const char* words = find(kGatewayCall, code)) return words;
  if (const char* words = find(kLibrary, code)) return words;
  // Reached by codes that only a download lists, such as 28 (timed out) or 410 (gone).
  if (const char* words = find(kDownload, code)) return words;
  // No table has the code, so the lookups in this call miss again and its ranges decide: 418 gives
  // "the service refused the call".
  return codeMeaning(code, CodeContext::GatewayCall);
}

const char* codeMeaning(int code, CodeContext context) noexcept {
  const bool download = context == CodeContext::Download;
  // Only the context's own table is searched, never the other context's. For a download 404 means
  // no file at the address; for a gateway call 28 finds no row here or in kLibrary and ends as
  // "the service's own answer code".
  if (const char* words = download ? find(kDownload, code) : find(kGatewayCall, code)) return words;
  if (const char* words = find(kLibrary, code)) return words;
  if (download) {
    // Libcurl's codes and HTTP statuses share one number, told apart by size: 1 to 99 is taken as
    // libcurl's. Code 22 has no row, so it gets these words.
    if (code > 0 && code < 100) return "the file transfer failed with this libcurl code (see the call report's curlText)";
    if (code >= 400 && code < 500) return "the download address refused the file";
    if (code >= 500 && code < 600) return "the download address's server failed";
    // The 4xx and 5xx codes have returned above, so this catches 100 to 399, for example 304.
    if (code >= 100 && code < 600) return "the download address answered with this HTTP status";
    // What remains is zero, negative numbers and 600 upwards, where no table lists them.
    return "not a code a download reports";
  }
  // The same bands for a gateway call, worded for the service: 418 lands here and 501 on the next
  // line.
  if (code >= 400 && code < 500) return "the service refused the call";
  if (code >= 500 && code < 600) return "the service failed";
  // Not an error text: a service may answer with numbers outside the HTTP ranges, so 1001, or an
  // unlisted 302, is passed on as the service's own.
  return "the service's own answer code";
}

}  // namespace velvo_api
