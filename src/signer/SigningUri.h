#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "signer/UriScheme.h"

namespace nimbo_signer {

// A URL taken apart the way the gateway takes it apart when it checks a
// signature. A plain value; no shared state.
struct SigningUri {
  // Parses `url`; never fails. No "://" means plain HTTP, an unknown scheme
  // means HTTPS, a missing path is "/", a ":" without digits is port 0 and a
  // longer port keeps its low 16 bits. "@" and "#" are ordinary characters.
  explicit SigningUri(const std::string& url);

  // The query's pairs, kept byte for byte (no decoding). A pair without "="
  // is its own key and value; the first occurrence of a key wins.
  std::map<std::string, std::string> queryParameters() const;

  // When the query contains "=", rewrites it as "?" and its pairs sorted by
  // key, joined by "&"; otherwise leaves it as it is.
  void normalizeQuery();

  UriScheme scheme = UriScheme::Http;
  std::string host;          // without port, case as written
  std::uint16_t port = 80;
  std::string path;          // begins with "/"
  std::string query;         // with its leading "?", or empty
};

}  // namespace nimbo_signer
