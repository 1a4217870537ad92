/*
 * Keeps its own copies of the credentials and scope, and hands each sign call to a new
 * NimboSignerImpl that lives only for that call.
 */
#include "signer/NimboSigner.h"

#include "signer/NimboSignerImpl.h"

namespace nimbo_signer {

NimboSigner::NimboSigner(const NimboCredentials& credentials, const std::string& serviceName,
                         const std::string& region)
    : credentials(credentials), serviceName(serviceName), region(region) {}

bool NimboSigner::sign(SigningRequest& request) {
  NimboSignerImpl impl(credentials, serviceName, region);
  return impl.sign(request);
}

}  // namespace nimbo_signer
