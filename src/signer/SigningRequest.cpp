/*
 * Builds a request with its host header already in place and files headers under lower-cased keys,
 * so a lookup must pass its name in lower case.
 */
#include "signer/SigningRequest.h"

#include "base/AsciiCase.h"
#include "signer/TextHelpers.h"

namespace nimbo_signer {

SigningRequest::SigningRequest(const SigningUri& uri, SigningMethod method)
    : uri(uri), method(method) {
  const bool defaultPort = (uri.scheme == UriScheme::Http && uri.port == 80) ||
                           (uri.scheme == UriScheme::Https && uri.port == 443);
  setHeader("host", defaultPort ? uri.host : uri.host + ":" + std::to_string(uri.port));
}

void SigningRequest::setHeader(const char* name, const std::string& value) {
  // Passing c_str() to trim ends the stored value at its first NUL byte.
  headers[velvo::base::asciiLower(name)] = trim(value.c_str());
}

const std::string& SigningRequest::header(const char* name) const {
  static const std::string kNone;
  const auto found = headers.find(name);
  return found == headers.end() ? kNone : found->second;
}

}  // namespace nimbo_signer
