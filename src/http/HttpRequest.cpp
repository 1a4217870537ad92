#include "http/HttpRequest.h"

#include <curl/curl.h>

#include <climits>
#include <utility>

#include "base/AsciiCase.h"
#include "http/CurlHandle.h"
#include "http/CurlOptions.h"
#include "http/CurlTrace.h"
#include "http/EasyHandlePool.h"
#include "http/GatewayCallTimeLimit.h"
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

int HttpRequest::transfer(bool& success, bool& handleCreated) {
  success = false;
  // A kept handle of the same trust: its connection to the gateway, if
  // still open, carries this request too. Every option is set by attempt,
  // on a handle reset to its defaults.
  const PeerTrust trust(caFile);
  EasyHandlePool& pool = EasyHandlePool::gateway();
  CurlHandle handle = CurlHandle::take(pool, trust.source());
  handleCreated = static_cast<bool>(handle);
  if (!handleCreated) return CURLE_FAILED_INIT;
  bool askedAgain = false;
  const int code = attempt(handle, trust, success, askedAgain);
  if (!askedAgain || !resign) return code;
  // The kept connection died under the sent request. The handle that
  // refused its repeat is not used again; the new signature goes on a new
  // handle, and so on a connection of its own.
  handle.discard();
  if (velvo_platform::logEnabled(LogLevel::Info)) {
    velvo_platform::logLine(LogLevel::Info, "http",
                            "a kept connection to " + siteOf(url) +
                                " dropped under the sent request: signed anew, sent once more on a new one");
  }
  response.clear();
  responseTooLarge = false;
  if (!resign(*this)) return code;
  handle = CurlHandle::takeNew(pool, trust.source());
  if (!handle) return CURLE_FAILED_INIT;
  return attempt(handle, trust, success, askedAgain);
}

int HttpRequest::attempt(CurlHandle& handle, const PeerTrust& trust, bool& success,
                         bool& askedAgain) {
  success = false;
  askedAgain = false;
  CurlOptions options(handle.get());
  for (const auto& [name, value] : headers) {
    if (!handle.appendHeader(name + ":" + value)) options.fail(CURLE_OUT_OF_MEMORY);
  }
  options.webProtocolsOnly();
  options.set(CURLOPT_URL, url.c_str());
  if (handle.headers() != nullptr) options.set(CURLOPT_HTTPHEADER, handle.headers());
  options.set(CURLOPT_POST, method == Post ? 1L : 0L);
  if (!body.empty()) {
    if (body.size() > static_cast<std::size_t>(LONG_MAX)) options.fail(CURLE_BAD_FUNCTION_ARGUMENT);
    options.set(CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    options.set(CURLOPT_POSTFIELDS, body.c_str());
  } else if (method == Post) {
    options.set(CURLOPT_READFUNCTION, &readNothing);
  }
  Sendings sendings;
  options.set(CURLOPT_PREREQFUNCTION, &beforeSending);
  options.set(CURLOPT_PREREQDATA, static_cast<void*>(&sendings));
  options.set(CURLOPT_NOPROGRESS, 1L);
  // No signal handlers of libcurl's (time-outs, name resolution): the host
  // owns the process's signals, and each set costs system calls.
  options.set(CURLOPT_NOSIGNAL, 1L);
  options.set(CURLOPT_WRITEFUNCTION, &HttpRequest::writeResponse);
  options.set(CURLOPT_WRITEDATA, static_cast<void*>(this));
  ResponseHead head;
  options.set(CURLOPT_HEADERFUNCTION, &ResponseHead::onHeaderLine);
  options.set(CURLOPT_HEADERDATA, static_cast<void*>(&head));
  requireVerifiedPeer(options, trust);
  options.set(CURLOPT_CONNECTTIMEOUT, 5L);
  options.set(CURLOPT_TIMEOUT, static_cast<long>(gatewayCallTimeLimit()));
  char errorDetail[CURL_ERROR_SIZE] = "";
  options.set(CURLOPT_ERRORBUFFER, static_cast<char*>(errorDetail));
  traceWhenDebugging(options, "http");
  if (options.result() != CURLE_OK) {
    curl_easy_setopt(handle.get(), CURLOPT_ERRORBUFFER, static_cast<char*>(nullptr));
    figures = collectTransferFigures(nullptr, options.result(), nullptr);
    return options.result();
  }

  ++attempts;
  const CURLcode performed = curl_easy_perform(handle.get());
  figures = collectTransferFigures(handle.get(), performed, errorDetail);
  // The buffer ends with this call; the handle may serve others.
  curl_easy_setopt(handle.get(), CURLOPT_ERRORBUFFER, static_cast<char*>(nullptr));
  if (performed == CURLE_ABORTED_BY_CALLBACK && sendings.refusedRepeat) {
    askedAgain = true;
    return CURLE_SEND_FAIL_REWIND;
  }
  if (performed == CURLE_WRITE_ERROR && responseTooLarge) {
    // The part collected is incomplete by construction: nothing in it can
    // be read, so it is released rather than handed on.
    std::string().swap(response);
    return kResponseTooLarge;
  }
  if (performed != CURLE_OK) return performed;
  if (!head.complete) return CURLE_PARTIAL_FILE;
  long status = 0;
  const CURLcode queried = curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status);
  if (queried != CURLE_OK) return queried;
  success = status == 200;
  return static_cast<int>(status);
}

void HttpRequest::perform(HttpResponseCallback callback) {
  bool called = false;
  try {
    this->callback = std::move(callback);
    response.clear();
    responseTooLarge = false;
    attempts = 0;
    figures = TransferFigures();
    buildBody();
    bool success = false;
    bool handleCreated = false;
    const int code = transfer(success, handleCreated);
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
