/*
 * Copies a finished signature into a request's headers; the pointer overload adds only a null
 * check, then hands over to the reference one.
 */
#include "gateway/ApplyGatewaySignature.h"

#include "gateway/SignGatewayRequest.h"

namespace nimbo_signer {

bool applyGatewaySignature(std::shared_ptr<HttpUtils::HttpRequest>& request,
                           const GatewaySignature& signature) {
  return request && applyGatewaySignature(*request, signature);
}

bool applyGatewaySignature(HttpUtils::HttpRequest& request, const GatewaySignature& signature) {
  // Tested before the first setHeader, so a refusal cannot leave a request with only some headers
  // replaced.
  if (signature.authorization.empty() || signature.date.empty() || signature.nonce.empty()) {
    return false;
  }
  request.setHeader("authorization", signature.authorization);
  request.setHeader("x-nimbo-date", signature.date);
  request.setHeader("x-nimbo-nonce", signature.nonce);
  request.setHeader("content-type", kGatewayContentType);
  return true;
}

}  // namespace nimbo_signer
