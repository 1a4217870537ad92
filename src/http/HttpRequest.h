#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <velvomusic/api/ResultCodes.h>

#include "http/HttpResponseCallback.h"
#include "http/TransferFigures.h"

namespace HttpUtils {

class GatewayCall;

// Request-method codes; POST is the only one the system uses.
enum HttpMethod : int { Post = 1 };

// One call to the API gateway over libcurl: a POST whose body is the
// parameter map as compact JSON or as form text, sent with the headers set
// through setHeader (and no header of the transport's own), without
// following redirects, over HTTP or HTTPS only (another scheme fails with
// CURLE_UNSUPPORTED_PROTOCOL), 5 s to connect and 10 s in all (see
// GatewayCallTimeLimit.h). The
// transfer runs on the gateway loop of the request's trust (GatewayLoop),
// so it shares the connections of the process's other calls of that trust:
// an earlier call's connection is used again while the gateway keeps it,
// and over HTTP/2 the calls in flight share one. An answer is collected in
// memory up to responseLimit bytes; a longer one ends the transfer as
// failed with kResponseTooLarge; an answer whose head was cut off fails
// with CURLE_PARTIAL_FILE (libcurl alone would take it for a complete
// answer without a body).
//
// The signed request goes out once per signature. When a kept connection
// fails after the request went out, the transport would send the very same
// bytes again on a new connection, and a gateway would see the nonce twice;
// libcurl's own repeat is therefore refused just before it would go out
// (CURLOPT_PREREQFUNCTION: one sending per transfer), and the request is
// signed anew (resign) and sent once more on a new connection, once.
//
// Thread safety: none inside. One thread creates and configures a request;
// perform blocks that thread and calls the callback on it; start returns at
// once and reports on the loop's thread. Between the two, the request
// belongs to the loop.
class HttpRequest {
 public:
  // The most one answer may hold: far above any real answer, low enough
  // that a broken or hostile peer cannot exhaust the host's memory.
  static constexpr std::size_t kMaxResponseBytes = 64u * 1024u * 1024u;
  // Result code of an answer that outgrew responseLimit. No libcurl result
  // code, HTTP status or other code of the library has this value.
  static constexpr int kResponseTooLarge = velvomusic::codes::kAnswerTooLarge;

  // Copies both values; maps, callback, response and body start empty and
  // jsonBody true.
  HttpRequest(const std::string& url, int method);
  virtual ~HttpRequest();

  HttpRequest(const HttpRequest&) = delete;
  HttpRequest& operator=(const HttpRequest&) = delete;

  // Stores a header under `name` exactly as given (case kept, same name
  // replaced). Empty name or value: nothing happens. When the name contains
  // "content-type" (any letter case), the body becomes JSON if the value
  // contains "json" (any case) and form text otherwise.
  void setHeader(const std::string& name, const std::string& value);

  // Encodes params into body (JSON or form text, by jsonBody) and returns a
  // copy: the exact bytes perform sends.
  std::string buildBody();

  // Runs the transfer on the calling thread, then calls `callback` (when it
  // holds a callable) once with (success, code, response) and empties the
  // field. An answer longer than responseLimit stops the transfer and gives
  // (false, kResponseTooLarge, empty body). When no libcurl handle can be
  // created the callback is not called. Never throws.
  void perform(HttpResponseCallback callback);

  // The outcome of a started transfer: `handleCreated` false when none
  // could be made (the call is then not reported, as perform does not);
  // otherwise success and code as perform gives them, with the answer in
  // the request's `response`.
  using Finished = std::function<void(bool handleCreated, bool success, int code)>;
  // Starts the transfer of `request` on the gateway loop and returns at
  // once. `finished` is called once, on the loop's thread, when it is over;
  // it must hand any work elsewhere and never block (every call of the
  // loop waits for it). The request's callback field is not used. Throws
  // std::system_error when the loop's thread cannot start, or
  // std::bad_alloc; `finished` is then never called.
  static void start(const std::shared_ptr<HttpRequest>& request, Finished finished);

  // Form escaping of one value: ASCII letters, digits and "-_.~" kept, space
  // as "+", every other byte as "%" and two upper-case hex digits.
  static std::string formEscape(const std::string& value);

  // libcurl write callback: appends the bytes to the request's response.
  // Returns size × count, or 0 to stop the transfer when memory ran out or
  // the response would grow past responseLimit.
  static std::size_t writeResponse(char* data, std::size_t size, std::size_t count, void* request);

  int method;
  std::string url;
  std::map<std::string, std::string> params;
  std::map<std::string, std::string> headers;
  HttpResponseCallback callback;
  std::string response;
  std::string body;
  bool jsonBody = true;
  // Cap on the collected answer; kMaxResponseBytes unless a test lowers it.
  std::size_t responseLimit = kMaxResponseBytes;
  // A PEM bundle (UTF-8 path) whose certificates the peer is verified
  // against instead of the system's roots; empty: the system's.
  std::string caFile;
  // Signs the request anew, called at most once per transfer, on the
  // loop's thread:
  // when the request went out on a kept connection that then failed, before
  // it is sent again on a new one. It sets the fresh signature's headers
  // (setHeader) and returns true; false, or no callable, ends the request
  // with CURLE_SEND_FAIL_REWIND (the request was not sent again).
  std::function<bool(HttpRequest& request)> resign;

  // What the transfer measured, for the call's report, read on the loop's
  // thread from the finished handle: the figures of its last sending and
  // how many sendings went out (2 when the request was signed anew and sent
  // again; 0 when none could be set up). Set before perform's callback
  // runs, or before start's `finished` is called.
  TransferFigures figures;
  int attempts = 0;

 private:
  friend class GatewayCall;
  // Builds the body and hands the transfer to the loop of its trust;
  // `keep`, when set, is held until the transfer is over.
  void startTransfer(std::shared_ptr<HttpRequest> keep, Finished finished);

  // Set by writeResponse when the answer outgrew responseLimit.
  bool responseTooLarge = false;
};

}  // namespace HttpUtils
