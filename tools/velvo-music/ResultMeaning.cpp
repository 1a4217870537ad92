/*
 * Puts result codes into words for failure messages. serviceCodeMeaning() handles the library's
 * own codes first and passes those shaped like an HTTP status to statusMeaning().
 * downloadCodeMeaning() first asks whether the file transfer was tried, and either falls back on
 * the service's meanings or reads the code as the outcome of the transfer.
 */
#include "ResultMeaning.h"

#include <velvomusic/api/ResultCodes.h>

namespace velvo_cli {
namespace {

namespace codes = velvomusic::codes;

std::string statusMeaning(int code) {
  switch (code) {
    case 400: return "bad request: the service refused the call's fields";
    case 401:
      return "unauthorized: the gateway refused the call's signature (check the key pair, "
             "the service name, the region and the clock)";
    case 403: return "forbidden: the key pair may not make this call";
    case 404: return "not found";
    case 408: return "the service timed out";
    case 429: return "too many requests";
    case 500: return "internal error of the service";
    case 502: return "bad gateway";
    case 503: return "service unavailable";
    case 504: return "gateway timeout";
    default: break;
  }
  // Codes without their own text fall back on their class: 418 reads as a refused call, 599 as a
  // failed service, and 302 reaches the neutral last line.
  if (code >= 400 && code < 500) return "the service refused the call";
  if (code >= 500 && code < 600) return "the service failed";
  return "the service answered with this code";
}

std::string curlMeaning(int code) {
  switch (code) {
    case 3: return "malformed download address";
    case 6: return "cannot resolve the host of the download address";
    case 7: return "cannot connect to the download address";
    case 23: return "cannot write the file";
    case 28: return "the transfer timed out";
    case 35: return "TLS handshake failed";
    case 52: return "the server sent nothing";
    case 56: return "the connection broke while receiving";
    case 60: return "the server's certificate is not trusted";
    default: return "the file transfer failed (libcurl error)";
  }
}

}  // namespace

std::string serviceCodeMeaning(int code, const std::string& gatewayUrl) {
  if (code == codes::kNotSent) {
    return "the request was not sent: no key pair is configured (see velvo-music config)";
  }
  if (code == codes::kUnreadableAnswer) {
    // The address is quoted even when empty, and the added hint then explains the empty quotes.
    return "no readable answer from the gateway at '" + gatewayUrl + "'" +
           (gatewayUrl.empty() ? " (VELVO_GATEWAY_URL is not set)" : "");
  }
  if (code >= 100 && code < 600) return statusMeaning(code);
  return "the service answered with this code";
}

std::string downloadCodeMeaning(int code, bool transferTried, const std::string& gatewayUrl) {
  // The same number means different things before and after the transfer starts. A 404 here is the
  // service's "not found"; once the transfer was tried it is the HTTP status of the download
  // address.
  if (!transferTried) {
    if (code == codes::kUnsafeFormat) {
      return "the format may not name a file: use ASCII letters and digits only";
    }
    if (code == 0) return "the service's answer named no download address";
    return serviceCodeMeaning(code, gatewayUrl);
  }
  if (code == codes::kTemporaryFileFailed) {
    return "cannot open the temporary file in the music directory";
  }
  if (code == codes::kLockUnusable) {
    return "something that is not a lock file stands at the track's .lock path in the music directory";
  }
  // Success of the transfer is a failure here: the bytes arrived, but the last step, moving the
  // file into the cache, did not work.
  if (code == codes::kDownloaded) return "the file was fetched but could not be moved into the cache";
  if (code == codes::kDownloadTooLarge) return "the file is larger than the download size limit";
  // libcurl's results lie below 100 and HTTP statuses from 100 up, so one integer can carry both:
  // 28 is a transfer timeout, 503 an answer of the server.
  if (code > 0 && code < 100) return curlMeaning(code);
  return "the download address answered with HTTP status " + std::to_string(code);
}

}  // namespace velvo_cli
