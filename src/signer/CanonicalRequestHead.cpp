/*
 * Builds the opening lines of the canonical request from the method, path and query, changing the
 * request's own query on the way.
 */
#include "signer/CanonicalRequestHead.h"

#include "signer/PercentEncode.h"

namespace nimbo_signer {

std::string canonicalRequestHead(SigningRequest& request) {
  request.uri.normalizeQuery();
  const std::string& query = request.uri.query;
  std::string queryLine;
  // A lone "?" gives an empty line, while "?acl" gives "acl=".
  if (query.size() >= 2) {
    queryLine = query.substr(1);
    if (query.find('=') == std::string::npos) queryLine += '=';
  }
  std::string head = methodName(request.method);
  head += '\n';
  head += encodePath(request.uri.path);
  head += '\n';
  head += queryLine;
  head += '\n';
  return head;
}

}  // namespace nimbo_signer
