/*
 * Splits a URL into scheme, host, port, path and query by plain searches, and rebuilds the query
 * in key order on request. The constructor settles the scheme's default port first, so that a port
 * written in the URL can replace it. normalizeQuery relies on the map from queryParameters for
 * both the sorting and the dropping of repeated keys.
 */
#include "signer/SigningUri.h"

#include <algorithm>

#include "signer/TextHelpers.h"

namespace nimbo_signer {

namespace {
constexpr std::size_t npos = std::string::npos;
}

// Each step searches the whole URL afresh, as the gateway's parser does;
// the steps are kept apart on purpose even where they could share searches.
SigningUri::SigningUri(const std::string& url) {
  const std::size_t separator = url.find("://");
  const std::size_t a = separator == npos ? 0 : separator + 3;

  // Scheme.
  const UriScheme named =
      separator == npos ? UriScheme::Http : schemeFromString(url.substr(0, separator).c_str());
  if (named == UriScheme::Http) {
    scheme = UriScheme::Http;
    if (port == 443 || port == 0) port = 80;
  } else {
    scheme = UriScheme::Https;
    if (port == 80 || port == 0) port = 443;
  }

  // Host.
  const std::size_t hostEnd =
      std::min({url.find(':', a), url.find('/', a), url.find('?', a)});
  // npos is the largest size_t, so an absent delimiter never wins the minimum; with all three
  // absent the host runs to the end.
  host = url.substr(a, hostEnd == npos ? npos : hostEnd - a);

  // Port.
  const std::size_t colon = url.find(':', a);
  if (colon != npos) {
    const std::size_t slash = url.find('/', a);
    const std::size_t question = url.find('?', a);
    if ((slash == npos || slash > colon) && (question == npos || question > colon)) {
      // Accumulating modulo 2^16 keeps exactly the low 16 bits of any length.
      std::uint16_t value = 0;
      for (std::size_t i = colon + 1; i < url.size() && url[i] >= '0' && url[i] <= '9'; ++i) {
        // For "65616" the last step is 6561 * 10 + 6, which wraps to 80.
        value = static_cast<std::uint16_t>(value * 10u + static_cast<unsigned>(url[i] - '0'));
      }
      port = value;
    }
  }

  // Path.
  const std::size_t question = url.find('?');
  const std::size_t pathEnd = question == npos ? url.size() : question;
  const std::size_t slash = pathEnd > a ? url.find('/', a) : npos;
  path = (slash != npos && slash < pathEnd) ? url.substr(slash, pathEnd - slash) : "/";

  // Query.
  query = question == npos ? std::string() : url.substr(question);
}

std::map<std::string, std::string> SigningUri::queryParameters() const {
  std::map<std::string, std::string> parameters;
  if (query.empty()) return parameters;
  std::size_t position = 1;
  while (position < query.size()) {
    std::size_t stop = query.find('&', position);
    if (stop == npos) stop = query.size();
    const std::string pair = query.substr(position, stop - position);
    const std::size_t equals = pair.find('=');
    if (equals == npos) {
      parameters.emplace(pair, pair);
    } else {
      parameters.emplace(pair.substr(0, equals), pair.substr(equals + 1));
    }
    // The extra 1 steps over the "&" and keeps the loop moving after an empty pair, which is
    // stored as an empty key and value.
    position += pair.size() + 1;
  }
  return parameters;
}

void SigningUri::normalizeQuery() {
  // "?b&a=1" becomes "?a=1&b=b", while "?b&a" keeps its order.
  if (query.find('=') == npos) return;
  const std::map<std::string, std::string> parameters = queryParameters();
  std::string normalized;
  for (const auto& [key, value] : parameters) {
    normalized += normalized.empty() ? "?" : "&";
    normalized += key;
    normalized += '=';
    normalized += value;
  }
  query = normalized;
}

}  // namespace nimbo_signer
