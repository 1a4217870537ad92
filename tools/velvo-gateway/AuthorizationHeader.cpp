/*
 * Takes an authorization value apart from the outside in: the algorithm prefix, then commas into
 * three elements, then slashes inside the credential and semicolons inside the signed-header list.
 * Any step that meets an unexpected shape returns nothing, so a caller gets all the fields or
 * none.
 */
#include "AuthorizationHeader.h"

namespace velvo_gateway {
namespace {

// Keeps empty parts: "a,,b" gives three and an empty text gives one, so a stray separator changes
// the count that callers check.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string::size_type from = 0;
  while (true) {
    const auto at = text.find(separator, from);
    parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) return parts;
    from = at + 1;
  }
}

// The text after `name` and "=" when `element` starts with them.
std::optional<std::string> valueOf(const std::string& element, const std::string& name) {
  if (element.compare(0, name.size() + 1, name + "=") != 0) return std::nullopt;
  return element.substr(name.size() + 1);
}

}  // namespace

std::optional<AuthorizationHeader> parseAuthorization(const std::string& value) {
  const std::string algorithm = "NIMBO2-HMAC-SHA256 ";
  if (value.compare(0, algorithm.size(), algorithm) != 0) return std::nullopt;
  const std::vector<std::string> elements = split(value.substr(algorithm.size()), ',');
  if (elements.size() != 3) return std::nullopt;

  std::string trimmed[3];
  for (int i = 0; i < 3; ++i) {
    const auto first = elements[i].find_first_not_of(' ');
    if (first == std::string::npos) return std::nullopt;
    trimmed[i] = elements[i].substr(first);
  }
  // Position decides which name is expected, so the same three elements in another order are
  // refused.
  const auto credential = valueOf(trimmed[0], "Credential");
  const auto signedHeaders = valueOf(trimmed[1], "SignedHeaders");
  const auto signature = valueOf(trimmed[2], "Signature");
  if (!credential || !signedHeaders || !signature) return std::nullopt;

  const std::vector<std::string> scope = split(*credential, '/');
  if (scope.size() != 5 || scope[4] != "nimbo2_request") return std::nullopt;
  AuthorizationHeader header;
  header.accessKeyId = scope[0];
  header.scopeDate = scope[1];
  header.region = scope[2];
  header.serviceName = scope[3];
  header.signedHeaders = split(*signedHeaders, ';');
  header.signature = *signature;
  // Tests the raw text because split returns one empty name for an empty list, so
  // header.signedHeaders is never empty.
  if (header.signature.empty() || signedHeaders->empty()) return std::nullopt;
  return header;
}

}  // namespace velvo_gateway
