#pragma once

namespace nimbo_signer {

// The request method of a signed request.
enum class SigningMethod : int { Get = 0, Post = 1, Delete = 2, Put = 3, Head = 4, Patch = 5 };

// The method's name in upper case, as it opens the canonical request
// ("POST"); "GET" for any value outside the enumeration. Static text.
const char* methodName(SigningMethod method);

}  // namespace nimbo_signer
