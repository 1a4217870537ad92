#include "http/HttpRequest.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <utility>

#include "base/AsciiCase.h"
#include "http/CurlOptions.h"
#include "http/CurlTrace.h"
#include "http/GatewayCallTimeLimit.h"
#include "http/GatewayLoop.h"
#include "http/JsonBodyWriter.h"
#include "http/ResponseHead.h"
#include "http/TlsVerification.h"
#include "platform/Log.h"

namespace HttpUtils {
namespace {

// Read callback for a POST without body bytes: the data ends at once, so
// libcurl never falls back to reading the process's standard input.
std::size_t readNothing(char*, std::size_t, std::size_t, void*) { return 0; }

// Counts the times libcurl is about to send the request, on a new or a
// reused connection. The second time is a repeat libcurl makes by itself
// after a kept connection failed under the sent request: it is refused
// (libcurl then fails with CURLE_ABORTED_BY_CALLBACK), since the same
// signature must not go twice.
struct Sendings {
  int count = 0;
  bool refusedRepeat = false;
};

int beforeSending(void* data, char*, char*, int, int) {
  auto* sendings = static_cast<Sendings*>(data);
  if (++sendings->count == 1) return CURL_PREREQFUNC_OK;
  sendings->refusedRepeat = true;
  return CURL_PREREQFUNC_ABORT;
}

}  // namespace

HttpRequest::HttpRequest(const std::string& url, int method) : method(method), url(url) {}

HttpRequest::~HttpRequest() = default;

void HttpRequest::setHeader(const std::string& name, const std::string& value) {
  if (name.empty() || value.empty()) return;
  if (velvo::base::asciiLower(name).find("content-type") != std::string::npos) {
    jsonBody = velvo::base::asciiLower(value).find("json") != std::string::npos;
  }
  headers[name] = value;
}

std::string HttpRequest::formEscape(const std::string& value) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                            (byte >= '0' && byte <= '9') || byte == '-' || byte == '_' ||
                            byte == '.' || byte == '~';
    if (unreserved) {
      out.push_back(c);
    } else if (byte == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0x0F]);
    }
  }
  return out;
}

std::string HttpRequest::buildBody() {
  body.clear();
  if (jsonBody) {
    body = writeJsonBody(params);
  } else {
    for (const auto& [name, value] : params) {
      body += name;
      body += '=';
      body += formEscape(value);
      body += '&';
    }
    if (!body.empty()) body.pop_back();
  }
  return body;
}

std::size_t HttpRequest::writeResponse(char* data, std::size_t size, std::size_t count, void* request) {
  const std::size_t bytes = size * count;
  auto* self = static_cast<HttpRequest*>(request);
  if (bytes > self->responseLimit || self->response.size() > self->responseLimit - bytes) {
    self->responseTooLarge = true;
    return 0;
  }
  try {
    self->response.append(data, bytes);
  } catch (...) {
    // Any count other than `bytes` stops the transfer with a write error;
    // an exception must not cross libcurl's C frames.
    return 0;
  }
  return bytes;
}

// One call on the gateway loop: the options of each sending, and the
// outcome read from the finished handle. Lives on the loop's thread from
// its hand-over to its end; the request outlives it (the caller of perform
// waits for it; start's caller hands a share of it over).
class GatewayCall final : public LoopTransfer {
 public:
  GatewayCall(HttpRequest& request, std::shared_ptr<HttpRequest> keep, HttpRequest::Finished done)
      : request(request), keep(std::move(keep)), done(std::move(done)), trust(request.caFile),
        gateway(originOf(request.url)) {}
  ~GatewayCall() override { curl_slist_free_all(headerList); }

  const void* trustKey() const { return trust.source(); }
  const std::string& origin() const override { return gateway; }

  CURLcode prepare(CURL* easy, bool fresh, bool waitForMultiplex) override {
    CurlOptions options(easy);
    curl_slist_free_all(headerList);
    headerList = nullptr;
    for (const auto& [name, value] : request.headers) {
      curl_slist* longer = curl_slist_append(headerList, (name + ":" + value).c_str());
      if (longer == nullptr) {
        options.fail(CURLE_OUT_OF_MEMORY);
        break;
      }
      headerList = longer;
    }
    options.webProtocolsOnly();
    options.set(CURLOPT_URL, request.url.c_str());
    if (headerList != nullptr) options.set(CURLOPT_HTTPHEADER, headerList);
    options.set(CURLOPT_POST, request.method == Post ? 1L : 0L);
    if (!request.body.empty()) {
      if (request.body.size() > static_cast<std::size_t>(LONG_MAX)) options.fail(CURLE_BAD_FUNCTION_ARGUMENT);
      options.set(CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
      options.set(CURLOPT_POSTFIELDS, request.body.c_str());
    } else if (request.method == Post) {
      options.set(CURLOPT_READFUNCTION, &readNothing);
    }
    sendings = Sendings{};
    options.set(CURLOPT_PREREQFUNCTION, &beforeSending);
    options.set(CURLOPT_PREREQDATA, static_cast<void*>(&sendings));
    options.set(CURLOPT_NOPROGRESS, 1L);
    // No signal handlers of libcurl's (time-outs, name resolution): the host
    // owns the process's signals, and each set costs system calls.
    options.set(CURLOPT_NOSIGNAL, 1L);
    options.set(CURLOPT_WRITEFUNCTION, &HttpRequest::writeResponse);
    options.set(CURLOPT_WRITEDATA, static_cast<void*>(&request));
    head = ResponseHead{};
    options.set(CURLOPT_HEADERFUNCTION, &ResponseHead::onHeaderLine);
    options.set(CURLOPT_HEADERDATA, static_cast<void*>(&head));
    requireVerifiedPeer(options, trust);
    // HTTP/2 by ALPN over TLS where the gateway offers it (libcurl's own
    // default), or HTTP/1.1 alone when it is turned off.
    if (!GatewayLoop::http2()) options.set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    if (waitForMultiplex) options.set(CURLOPT_PIPEWAIT, 1L);
    if (fresh) options.set(CURLOPT_FRESH_CONNECT, 1L);
    // A kept connection unused for the idle limit is not used again.
    const auto idleSeconds = std::chrono::duration_cast<std::chrono::seconds>(GatewayLoop::idleLimit()).count();
    options.set(CURLOPT_MAXAGE_CONN, static_cast<long>(std::max<long long>(1, idleSeconds)));
    options.set(CURLOPT_CONNECTTIMEOUT, 5L);
    options.set(CURLOPT_TIMEOUT, static_cast<long>(gatewayCallTimeLimit()));
    traceWhenDebugging(options, "http");
    return options.result();
  }

  bool finished(CURL* easy, CURLcode result, bool ran, TransferFigures figures) override {
    // The figures of the last sending are the call's; each sending that
    // went out counts.
    request.figures = std::move(figures);
    if (!ran) return report(false, result);
    ++request.attempts;
    if (result == CURLE_ABORTED_BY_CALLBACK && sendings.refusedRepeat) {
      // The kept connection died under the sent request: signed anew, it
      // goes once more on a new connection (the loop gives it a new handle).
      if (resent || !request.resign) return report(false, CURLE_SEND_FAIL_REWIND);
      resent = true;
      logResent();
      request.response.clear();
      request.responseTooLarge = false;
      bool renewed = false;
      try {
        renewed = request.resign(request);
      } catch (...) {
        // No memory to sign it anew: it is not sent again.
      }
      if (!renewed) return report(false, CURLE_SEND_FAIL_REWIND);
      return true;
    }
    if (result == CURLE_WRITE_ERROR && request.responseTooLarge) {
      // The part collected is incomplete by construction: nothing in it can
      // be read, so it is released rather than handed on.
      std::string().swap(request.response);
      return report(false, HttpRequest::kResponseTooLarge);
    }
    if (result != CURLE_OK) return report(false, result);
    if (!head.complete) return report(false, CURLE_PARTIAL_FILE);
    long status = 0;
    const CURLcode queried = curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    if (queried != CURLE_OK) return report(false, queried);
    return report(status == 200, static_cast<int>(status));
  }

  void notStarted() override {
    if (done) done(false, false, CURLE_FAILED_INIT);
  }

 private:
  // "scheme://host:port" of `url`: all of it up to the path.
  static std::string originOf(const std::string& url) {
    const std::size_t scheme = url.find("://");
    const std::size_t path = scheme == std::string::npos ? std::string::npos : url.find('/', scheme + 3);
    return velvo::base::asciiLower(url.substr(0, path));
  }

  void logResent() const noexcept {
    if (!velvo_platform::logEnabled(LogLevel::Info)) return;
    try {
      velvo_platform::logLine(LogLevel::Info, "http",
                              "a kept connection to " + siteOf(request.url) +
                                  " dropped under the sent request: signed anew, sent once more on a new one");
    } catch (...) {
      // No memory for the line: the call goes on without it.
    }
  }

  bool report(bool success, int code) {
    if (done) done(true, success, code);
    return false;
  }

  HttpRequest& request;
  const std::shared_ptr<HttpRequest> keep;
  const HttpRequest::Finished done;
  const PeerTrust trust;
  const std::string gateway;
  curl_slist* headerList = nullptr;
  Sendings sendings;
  ResponseHead head;
  bool resent = false;
};

void HttpRequest::startTransfer(std::shared_ptr<HttpRequest> keep, Finished finished) {
  response.clear();
  responseTooLarge = false;
  attempts = 0;
  figures = TransferFigures();
  buildBody();
  auto call = std::make_unique<GatewayCall>(*this, std::move(keep), std::move(finished));
  const void* trust = call->trustKey();
  if (trust == nullptr) {
    // No trust source: memory ran out.
    TransferFigures none;
    none.curlCode = CURLE_OUT_OF_MEMORY;
    call->finished(nullptr, CURLE_OUT_OF_MEMORY, false, std::move(none));
    return;
  }
  GatewayLoop::run(trust, std::move(call));
}

void HttpRequest::start(const std::shared_ptr<HttpRequest>& request, Finished finished) {
  if (request == nullptr) return;
  request->startTransfer(request, std::move(finished));
}

void HttpRequest::perform(HttpResponseCallback callback) {
  bool called = false;
  try {
    this->callback = std::move(callback);
    std::mutex guard;
    std::condition_variable changed;
    bool over = false;
    bool handleCreated = false;
    bool success = false;
    int code = CURLE_FAILED_INIT;
    try {
      startTransfer(nullptr, [&](bool created, bool succeeded, int result) {
        std::lock_guard<std::mutex> lock(guard);
        handleCreated = created;
        success = succeeded;
        code = result;
        over = true;
        changed.notify_all();
      });
    } catch (const std::system_error&) {
      // No thread for the loop: no transfer, as when no handle can be made.
      return;
    }
    {
      std::unique_lock<std::mutex> lock(guard);
      changed.wait(lock, [&] { return over; });
    }
    if (!handleCreated) return;
    if (this->callback) {
      called = true;
      this->callback(success, code, response);
    }
    this->callback = nullptr;
  } catch (...) {
    // Out of memory while preparing or collecting: the caller still hears
    // of the request once. An exception from the callback itself ends here.
    if (!called && this->callback) {
      try {
        this->callback(false, CURLE_OUT_OF_MEMORY, response);
      } catch (...) {
      }
    }
    this->callback = nullptr;
  }
}

}  // namespace HttpUtils
