#pragma once

// The signing stages, one function each, for NimboSigner and for tests.
// Not part of the signer's interface.

#include <chrono>
#include <memory>
#include <set>
#include <string>

#include "signer/NimboCredentials.h"
#include "signer/SecretText.h"
#include "signer/Sha256.h"
#include "signer/Sha256HMAC.h"
#include "signer/SigningRequest.h"

namespace nimbo_signer {

// The canonical request and the signed-header list it names.
struct CanonicalRequest {
  std::string text;
  std::string signedHeaders;
};

// One signature's worth of work. Lives for one sign call, on one thread.
class NimboSignerImpl {
 public:
  NimboSignerImpl(const NimboCredentials& credentials, const std::string& serviceName,
                  const std::string& region);
  virtual ~NimboSignerImpl() = default;
  NimboSignerImpl(const NimboSignerImpl&) = delete;
  NimboSignerImpl& operator=(const NimboSignerImpl&) = delete;

  // signAt with the system clock's time and a fresh nonce; false also when
  // no nonce can be made.
  bool sign(SigningRequest& request);

  // Signs `request` as of `now` with `nonce`; deterministic. Returns false
  // at once, touching nothing, when a credential is empty; false after
  // adding the date and nonce headers when a digest fails. On success the
  // request also carries "authorization".
  bool signAt(SigningRequest& request, std::chrono::system_clock::time_point now,
              const std::string& nonce);

  // Lowercase hex SHA-256 of the whole body (of the empty text when there is
  // none); the body is left cleared at position 0. Empty when hashing fails.
  std::string payloadHash(SigningRequest& request);

  // False for "user-agent" and "authorization" (exact case), true otherwise.
  bool isSignedHeader(const std::string& name) const;

  // The canonical request of `request` as it stands (its date and nonce
  // headers already set) with `payloadHash` as the last line. Normalises the
  // request's query.
  CanonicalRequest canonicalRequest(SigningRequest& request, const std::string& payloadHash);

  // Algorithm, date-time, credential scope and canonical request hash, one
  // per line, no trailing line feed.
  std::string stringToSign(const std::string& dateTime, const std::string& date,
                           const std::string& canonicalRequestHash, const std::string& region,
                           const std::string& serviceName);

  // The 32 raw bytes of the signing key derived from the secret, or empty.
  // It and every intermediate key are SecretText, wiped when they go.
  SecretText signingKey(std::string_view secretAccessKey, const std::string& date,
                        const std::string& region, const std::string& serviceName);

  // 64 lowercase hex characters of the MAC of `stringToSign`, or empty.
  std::string signatureOf(const std::string& stringToSign, std::string_view signingKey);

 private:
  NimboCredentials credentials;
  std::string serviceName;
  std::string region;
  std::set<std::string> unsignedHeaders;
  // Declared last so they go first: the MAC object, then the digest object.
  std::unique_ptr<Sha256> sha256;
  std::unique_ptr<Sha256HMAC> hmac;
};

}  // namespace nimbo_signer
