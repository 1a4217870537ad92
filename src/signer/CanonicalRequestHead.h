#pragma once

#include <string>

#include "signer/SigningRequest.h"

namespace nimbo_signer {

// The first three lines of the canonical request, each ending in "\n":
// the method name, the encoded path, and the query without its "?" (empty
// when shorter than 2 characters; "=" appended when it has no "="). Normalises
// `request.uri.query` first, in place.
std::string canonicalRequestHead(SigningRequest& request);

}  // namespace nimbo_signer
