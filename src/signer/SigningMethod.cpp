/*
 * Maps each request method to its upper-case name through a switch.
 */
#include "signer/SigningMethod.h"

namespace nimbo_signer {

const char* methodName(SigningMethod method) {
  switch (method) {
    case SigningMethod::Get: return "GET";
    case SigningMethod::Post: return "POST";
    case SigningMethod::Delete: return "DELETE";
    case SigningMethod::Put: return "PUT";
    case SigningMethod::Head: return "HEAD";
    case SigningMethod::Patch: return "PATCH";
  }
  // Reached only by a number cast to the type, such as 9.
  return "GET";
}

}  // namespace nimbo_signer
