/*
 * Decides whether a POST request carries a valid signature, running the cheap checks first:
 * required headers, key id, scope, date window and signed header list. Only then is the request
 * rebuilt and signed again, and the two authorization values are compared. The nonce is recorded
 * last, after everything else has passed. The first failing step ends the check with its own
 * message.
 */
#include "SignatureCheck.h"

#include <openssl/crypto.h>

#include <memory>
#include <sstream>

#include "AuthorizationHeader.h"
#include "SigningDate.h"
#include "signer/NimboCredentials.h"
#include "signer/NimboSignerImpl.h"
#include "signer/SigningRequest.h"
#include "signer/SigningUri.h"

namespace velvo_gateway {
namespace {

CheckResult refuse(std::string message) { return {false, std::move(message)}; }

// Compares exactly, so letter case matters; the names asked for here are lower case.
bool contains(const std::vector<std::string>& names, const std::string& name) {
  for (const auto& entry : names) {
    if (entry == name) return true;
  }
  return false;
}

}  // namespace

// The nonce memory gets the same skew as the date check: a call dated d passes that check until d
// + allowedSkew, so a repeat can matter no longer than that.
SignatureCheck::SignatureCheck(const nimbo_signer::GatewaySettings& keys,
                               std::chrono::seconds allowedSkew)
    : keys(keys), allowedSkew(allowedSkew), nonces(allowedSkew) {}

CheckResult SignatureCheck::check(const httplib::Request& request,
                                  std::chrono::system_clock::time_point now) {
  if (request.method != "POST") return refuse("the gateway takes POST requests only");
  // get_header_value gives empty text for an absent header, so a header sent without a value also
  // counts as missing.
  for (const char* name : {"authorization", "x-nimbo-date", "x-nimbo-nonce", "host"}) {
    if (request.get_header_value(name).empty()) {
      return refuse(std::string("missing header \"") + name + "\"");
    }
  }
  const auto authorization = parseAuthorization(request.get_header_value("authorization"));
  if (!authorization) {
    return refuse("the authorization header is not a NIMBO2-HMAC-SHA256 signature");
  }
  if (authorization->accessKeyId != keys.accessKeyId) return refuse("unknown access key id");
  if (authorization->region != keys.region || authorization->serviceName != keys.serviceName) {
    return refuse("the credential scope names another region or service");
  }

  const std::string dateText = request.get_header_value("x-nimbo-date");
  const auto date = parseSigningDate(dateText);
  if (!date) return refuse("x-nimbo-date is not a date of the form 20240102T030405Z");
  // The parse above has proved that the text has 16 characters, so the first eight are the day:
  // "20240102" for 20240102T030405Z.
  if (authorization->scopeDate != dateText.substr(0, 8)) {
    return refuse("the credential scope date differs from x-nimbo-date");
  }
  // Both limits are inclusive: with 900 s allowed and the clock at exactly 12:00:00, dates from
  // 11:45:00 to 12:15:00 pass.
  if (*date > now + allowedSkew || *date < now - allowedSkew) {
    return refuse("x-nimbo-date is more than " + std::to_string(allowedSkew.count()) +
                  " s away from the gateway's clock");
  }

  // A header left out of the signature could change without altering the result, so these four
  // must be listed. An absent content-type is caught by the replay loop below, as it is not among
  // the headers required above.
  for (const char* name : {"content-type", "host", "x-nimbo-date", "x-nimbo-nonce"}) {
    if (!contains(authorization->signedHeaders, name)) {
      return refuse(std::string("the signed headers leave out \"") + name + "\"");
    }
  }

  // Sign again what arrived: the host header and the raw target name the
  // URL; every other signed header is taken as received.
  nimbo_signer::SigningRequest replay(
      nimbo_signer::SigningUri("http://" + request.get_header_value("host") + request.target),
      nimbo_signer::SigningMethod::Post);
  for (const std::string& name : authorization->signedHeaders) {
    // The host is already in the replay's URL, and the date and nonce are handed to signAt.
    if (name == "host" || name == "x-nimbo-date" || name == "x-nimbo-nonce") continue;
    if (!request.has_header(name.c_str())) {
      return refuse("signed header \"" + name + "\" is missing");
    }
    replay.setHeader(name.c_str(), request.get_header_value(name.c_str()));
  }
  replay.body = std::make_shared<std::stringstream>(request.body, std::ios::in | std::ios::out);

  const std::string nonce = request.get_header_value("x-nimbo-nonce");
  nimbo_signer::NimboSignerImpl signer(
      nimbo_signer::NimboCredentials(keys.accessKeyId, keys.secretAccessKey), keys.serviceName,
      keys.region);
  if (!signer.signAt(replay, *date, nonce)) return refuse("the signature cannot be checked");
  const std::string& expected = replay.header("authorization");
  const std::string received = request.get_header_value("authorization");
  // CRYPTO_memcmp needs equal lengths, and its running time does not reveal where the values first
  // differ. The whole header value is compared, so it must match the signer's own output byte for
  // byte, spacing and header order included.
  if (expected.size() != received.size() ||
      CRYPTO_memcmp(expected.data(), received.data(), expected.size()) != 0) {
    return refuse("the signature does not match the request");
  }
  // Done last so that a refused request does not use up its nonce.
  if (!nonces.remember(nonce, *date, now)) return refuse("x-nimbo-nonce was used before");
  return {true, {}};
}

}  // namespace velvo_gateway
