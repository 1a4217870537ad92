/*
 * Turns a request into a signed one in stages that feed each other. The body is hashed first, then
 * the date and nonce headers are set, the request is flattened to canonical text and hashed, and
 * that hash goes into the string to sign. A key chained from the secret by four MACs signs that
 * string, and the result is joined into the authorization header. Later stages read what earlier
 * ones wrote to the request, so the order in signAt matters. A failed stage yields empty text or a
 * false flag, and signing stops there.
 */
#include "signer/NimboSignerImpl.h"

#include <cstring>
#include <utility>

#include "signer/CanonicalHeaders.h"
#include "signer/CanonicalRequestHead.h"
#include "signer/FormatUtc.h"
#include "signer/HexEncode.h"
#include "signer/Nonce.h"

namespace nimbo_signer {
namespace {

const char kAlgorithm[] = "NIMBO2-HMAC-SHA256";
const char kKeyPrefix[] = "NIMBO2";
const char kScopeTerminator[] = "nimbo2_request";
// Returned for a request without a body, so that case needs no digest call.
const char kEmptyPayloadHash[] = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// The credential scope: date, region, service and the terminator, joined
// by "/"; shared by the string to sign and the authorization value.
void appendScope(std::string& text, const std::string& date, const std::string& region,
                 const std::string& serviceName) {
  text += date;
  text += '/';
  text += region;
  text += '/';
  text += serviceName;
  text += '/';
  text += kScopeTerminator;
}

}  // namespace

// Headers named in unsignedHeaders stay out of both the header block and the signed-header list,
// so an authorization value already present does not enter the new signature.
NimboSignerImpl::NimboSignerImpl(const NimboCredentials& credentials,
                                 const std::string& serviceName, const std::string& region)
    : credentials(credentials),
      serviceName(serviceName),
      region(region),
      unsignedHeaders{"user-agent", "authorization"},
      sha256(new Sha256),
      hmac(new Sha256HMAC) {}

bool NimboSignerImpl::sign(SigningRequest& request) {
  const auto now = std::chrono::system_clock::now();
  const std::string nonce = makeNonce();
  // A missing nonce would make signatures replayable; do not sign without.
  if (nonce.empty()) return false;
  return signAt(request, now, nonce);
}

bool NimboSignerImpl::signAt(SigningRequest& request, std::chrono::system_clock::time_point now,
                             const std::string& nonce) {
  if (credentials.accessKeyId.empty() || credentials.secretAccessKey.empty()) return false;

  // Hashed before any header is set, so a body that cannot be hashed leaves the request without
  // new headers.
  const std::string payload = payloadHash(request);
  if (payload.empty()) return false;

  // Both texts come from the same instant, so the day in the scope matches the day in the date
  // header even around midnight.
  const std::string dateTime = formatUtc(now, "%Y%m%dT%H%M%SZ");
  const std::string date = formatUtc(now, "%Y%m%d");
  if (dateTime.empty() || date.empty()) return false;
  // Set before the canonical request is built, because only headers present by then are covered by
  // the signature.
  request.setHeader("x-nimbo-date", dateTime);
  request.setHeader("x-nimbo-nonce", nonce);

  const CanonicalRequest canonical = canonicalRequest(request, payload);
  const DigestResult canonicalHash = sha256->digestHex(canonical.text);
  if (!canonicalHash.ok) return false;

  const std::string toSign =
      stringToSign(dateTime, date, canonicalHash.value, region, serviceName);
  const SecretText key = signingKey(credentials.secretAccessKey, date, region, serviceName);
  // An empty key means the derivation failed. It must stop here, since the MAC accepts an empty
  // key and would still produce a signature.
  const std::string signature = key.empty() ? std::string() : signatureOf(toSign, key);
  if (signature.empty()) return false;

  // For key id K, region r and service s the value reads "NIMBO2-HMAC-SHA256
  // Credential=K/date/r/s/nimbo2_request, SignedHeaders=a;b, Signature=" followed by 64 hex
  // digits.
  std::string authorization = kAlgorithm;
  authorization += " Credential=";
  authorization += credentials.accessKeyId;
  authorization += '/';
  appendScope(authorization, date, region, serviceName);
  authorization += ", SignedHeaders=";
  authorization += canonical.signedHeaders;
  authorization += ", Signature=";
  authorization += signature;
  request.setHeader("authorization", authorization);
  return true;
}

std::string NimboSignerImpl::payloadHash(SigningRequest& request) {
  if (!request.body) return kEmptyPayloadHash;
  const DigestResult result = sha256->digestHex(*request.body);
  // The digest puts back the position it found, which need not be the start, so the body is
  // rewound here.
  request.body->clear();
  request.body->seekg(0, std::ios::beg);
  return result.ok ? result.value : std::string();
}

bool NimboSignerImpl::isSignedHeader(const std::string& name) const {
  return unsignedHeaders.count(name) == 0;
}

// Block and list are built in one pass over a sorted map, so they name the same headers in the
// same order. Headers a and b with values 1 and 2 give the lines "a:1" and "b:2" and the list
// "a;b".
CanonicalRequest NimboSignerImpl::canonicalRequest(SigningRequest& request,
                                                   const std::string& payloadHash) {
  const std::map<std::string, std::string> headers = canonicalHeaders(request.headers);
  std::string block;
  CanonicalRequest canonical;
  for (const auto& [name, value] : headers) {
    if (!isSignedHeader(name)) continue;
    block += name;
    block += ':';
    block += value;
    block += '\n';
    canonical.signedHeaders += name;
    canonical.signedHeaders += ';';
  }
  if (!canonical.signedHeaders.empty()) canonical.signedHeaders.pop_back();

  canonical.text = canonicalRequestHead(request);
  canonical.text += block;
  // The block already ends in a line feed, so this one leaves an empty line before the list.
  canonical.text += '\n';
  canonical.text += canonical.signedHeaders;
  canonical.text += '\n';
  canonical.text += payloadHash;
  return canonical;
}

std::string NimboSignerImpl::stringToSign(const std::string& dateTime, const std::string& date,
                                          const std::string& canonicalRequestHash,
                                          const std::string& region,
                                          const std::string& serviceName) {
  std::string text = kAlgorithm;
  text += '\n';
  text += dateTime;
  text += '\n';
  appendScope(text, date, region, serviceName);
  text += '\n';
  text += canonicalRequestHash;
  return text;
}

SecretText NimboSignerImpl::signingKey(std::string_view secretAccessKey, const std::string& date,
                                       const std::string& region,
                                       const std::string& serviceName) {
  // The prefixed secret is put together in its own buffer, never in a
  // std::string that could leave copies behind as it grows.
  const std::size_t prefixLength = sizeof kKeyPrefix - 1;
  // sizeof counts the closing zero byte, so the prefix is 7 - 1 = 6 bytes; a 40-byte secret gives
  // a 46-byte key.
  SecretText key = SecretText::zeroed(prefixLength + secretAccessKey.size());
  std::memcpy(key.data(), kKeyPrefix, prefixLength);
  // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (!secretAccessKey.empty()) {
    std::memcpy(key.data() + prefixLength, secretAccessKey.data(), secretAccessKey.size());
  }
  // The date is the data and the prefixed secret the key; each result then keys the next MAC, so
  // changing the order changes the signing key.
  const MacResult dateKey = hmac->mac(date, key);
  if (!dateKey.ok) return {};
  const MacResult regionKey = hmac->mac(region, dateKey.value);
  if (!regionKey.ok) return {};
  const MacResult serviceKey = hmac->mac(serviceName, regionKey.value);
  if (!serviceKey.ok) return {};
  MacResult signing = hmac->mac(kScopeTerminator, serviceKey.value);
  if (!signing.ok) return {};
  // A member of a local is not moved implicitly; without std::move the key would be copied.
  return std::move(signing.value);
}

std::string NimboSignerImpl::signatureOf(const std::string& stringToSign,
                                         std::string_view signingKey) {
  const MacResult mac = hmac->mac(stringToSign, signingKey);
  if (!mac.ok) return {};
  return hexEncode(reinterpret_cast<const unsigned char*>(mac.value.data()), mac.value.size());
}

}  // namespace nimbo_signer
