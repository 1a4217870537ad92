#pragma once

#include <string>

#include "signer/NimboCredentials.h"
#include "signer/SigningRequest.h"

namespace nimbo_signer {

// Signs requests for the gateway with one key pair and credential scope
// (service name, region), all copied at construction. Holds no other state;
// a signer and the requests it signs belong to one thread at a time.
class NimboSigner {
 public:
  NimboSigner(const NimboCredentials& credentials, const std::string& serviceName,
              const std::string& region);
  virtual ~NimboSigner() = default;

  // Signs `request` at the current time with a fresh nonce: adds the
  // "x-nimbo-date", "x-nimbo-nonce" and "authorization" headers. Returns
  // false, adding no header, when the access key id or secret is empty.
  bool sign(SigningRequest& request);

 private:
  NimboCredentials credentials;
  std::string serviceName;
  std::string region;
};

}  // namespace nimbo_signer
