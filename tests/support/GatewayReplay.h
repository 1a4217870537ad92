#pragma once

#include <chrono>
#include <memory>
#include <sstream>
#include <string>

#include "gateway/GatewaySettings.h"
#include "signer/NimboSignerImpl.h"
#include "signer/SigningRequest.h"
#include "support/LocalHttpServer.h"

namespace velvo_test {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian), so
// the replay needs neither glibc's timegm nor Windows' _mkgmtime.
inline long long daysSinceEpoch(long long year, unsigned month, unsigned day) {
  year -= month <= 2;
  const long long era = (year >= 0 ? year : year - 399) / 400;
  const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
  const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + static_cast<long long>(dayOfEra) - 719468;
}

// The instant named by an "x-nimbo-date" value such as 20240102T030405Z.
inline std::chrono::system_clock::time_point parseSigningDate(const std::string& text) {
  if (text.size() != 16) return {};
  const long long days = daysSinceEpoch(std::stoi(text.substr(0, 4)),
                                        static_cast<unsigned>(std::stoi(text.substr(4, 2))),
                                        static_cast<unsigned>(std::stoi(text.substr(6, 2))));
  const long long seconds = days * 86400 + std::stoi(text.substr(9, 2)) * 3600 +
                            std::stoi(text.substr(11, 2)) * 60 + std::stoi(text.substr(13, 2));
  return std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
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
