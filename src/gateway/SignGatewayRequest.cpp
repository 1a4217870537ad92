/*
 * Signs gateway POST requests and returns the header values that carry the signature. Each path
 * builds its request with makeGatewaySigningRequest, lets a signer add headers to it, and reads
 * three of them back through signatureOf. Normal calls go through NimboSigner, while
 * signGatewayRequestAt hands its time and nonce to NimboSignerImpl.
 */
#include "gateway/SignGatewayRequest.h"

#include <memory>
#include <sstream>

#include "signer/NimboSigner.h"
#include "signer/NimboSignerImpl.h"
#include "gateway/GatewaySigningDetail.h"

namespace nimbo_signer {

const char kGatewayContentType[] = "application/json;charset=utf-8";

namespace {

GatewaySignature signatureOf(const SigningRequest& request, bool signedOk) {
  // Tested before any header is read, so a failed signing never yields a partial set.
  if (!signedOk) return {};
  return GatewaySignature{request.header("x-nimbo-nonce"), request.header("x-nimbo-date"),
                          request.header("authorization")};
}

}  // namespace

SigningRequest makeGatewaySigningRequest(const std::string& url, const std::string& body) {
  SigningRequest request(SigningUri(url), SigningMethod::Post);
  request.setHeader("content-type", kGatewayContentType);
  // The stream holds its own copy of the bytes, so `body` need not outlive the request.
  request.body = std::make_shared<std::stringstream>(body, std::ios::in | std::ios::out);
  return request;
}

GatewaySignature signGatewayRequest(const std::string& url, const std::string& body,
                                    bool& signedOk) {
  // Holding the shared pointer keeps this one set alive until signing ends, even if the
  // process-wide settings are replaced meanwhile.
  const std::shared_ptr<const GatewaySettings> settings = gatewaySettings();
  return signGatewayRequest(*settings, url, body, signedOk);
}

GatewaySignature signGatewayRequest(const GatewaySettings& settings, const std::string& url,
                                    const std::string& body, bool& signedOk) {
  SigningRequest request = makeGatewaySigningRequest(url, body);
  NimboSigner signer(NimboCredentials(settings.accessKeyId, settings.secretAccessKey),
                     settings.serviceName, settings.region);
  signedOk = signer.sign(request);
  return signatureOf(request, signedOk);
}

GatewaySignature signGatewayRequestAt(const GatewaySettings& settings, const std::string& url,
                                      const std::string& body,
                                      std::chrono::system_clock::time_point now,
                                      const std::string& nonce, bool& signedOk) {
  SigningRequest request = makeGatewaySigningRequest(url, body);
  NimboSignerImpl signer(NimboCredentials(settings.accessKeyId, settings.secretAccessKey),
                         settings.serviceName, settings.region);
  signedOk = signer.signAt(request, now, nonce);
  return signatureOf(request, signedOk);
}

}  // namespace nimbo_signer
