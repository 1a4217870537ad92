#pragma once

#include <chrono>
#include <ctime>
#include <memory>
#include <sstream>
#include <string>

#include "gateway/GatewaySettings.h"
#include "signer/NimboSignerImpl.h"
#include "signer/SigningRequest.h"
#include "support/LocalHttpServer.h"

namespace velvo_test {

// The instant named by an "x-nimbo-date" value such as 20240102T030405Z.
inline std::chrono::system_clock::time_point parseSigningDate(const std::string& text) {
  if (text.size() != 16) return {};
  std::tm parts{};
  parts.tm_year = std::stoi(text.substr(0, 4)) - 1900;
  parts.tm_mon = std::stoi(text.substr(4, 2)) - 1;
  parts.tm_mday = std::stoi(text.substr(6, 2));
  parts.tm_hour = std::stoi(text.substr(9, 2));
  parts.tm_min = std::stoi(text.substr(11, 2));
  parts.tm_sec = std::stoi(text.substr(13, 2));
  return std::chrono::system_clock::from_time_t(timegm(&parts));
}

// What the gateway does with a request: signs it again from the bytes that
// arrived (host header, path, content type, date, nonce and body) with
// `settings`' key pair, and returns the authorization it expects.
inline std::string expectedAuthorization(const ReceivedRequest& arrived,
                                         const nimbo_signer::GatewaySettings& settings) {
  using namespace nimbo_signer;
  SigningRequest replay(SigningUri("http://" + arrived.header("Host") + arrived.path),
                        SigningMethod::Post);
  replay.setHeader("content-type", arrived.header("Content-Type"));
  replay.body = std::make_shared<std::stringstream>(arrived.body, std::ios::in | std::ios::out);
  NimboSignerImpl gateway(NimboCredentials(settings.accessKeyId, settings.secretAccessKey),
                          settings.serviceName, settings.region);
  if (!gateway.signAt(replay, parseSigningDate(arrived.header("x-nimbo-date")),
                      arrived.header("x-nimbo-nonce"))) {
    return std::string();
  }
  return replay.header("authorization");
}

}  // namespace velvo_test
