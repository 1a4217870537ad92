#pragma once

#include <istream>
#include <map>
#include <memory>
#include <string>

#include "signer/SigningMethod.h"
#include "signer/SigningUri.h"

namespace nimbo_signer {

// The signer's model of one request: URL, method, headers and body. Made,
// signed and read by one thread, then discarded; signing adds headers and
// normalises `uri.query`.
struct SigningRequest {
  // Copies `uri`, stores `method`, and stores the "host" header: the bare
  // host for port 80 over HTTP or 443 over HTTPS, "host:port" otherwise.
  SigningRequest(const SigningUri& uri, SigningMethod method);

  // Stores `value` trimmed under `name` lower-cased, replacing an earlier
  // value under that key.
  void setHeader(const char* name, const std::string& value);

  // The value stored under exactly `name` (no case folding), or a static
  // empty text. The reference lives as long as the entry.
  const std::string& header(const char* name) const;

  SigningUri uri;
  SigningMethod method;
  std::map<std::string, std::string> headers;  // lower-cased key -> trimmed value
  std::shared_ptr<std::istream> body;          // null when there is no payload
};

}  // namespace nimbo_signer
