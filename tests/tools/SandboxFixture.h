#pragma once

#include <httplib.h>
#include <json/json.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "SandboxServer.h"
#include "gateway/SignGatewayRequest.h"
#include "gateway/GatewaySigningDetail.h"
#include "signer/Nonce.h"
#include "support/CallTimeLimits.h"
#include "support/GatewayTestSettings.h"

namespace velvo_test {

// The options of the tests' sandbox: the test key pair, the usual skew,
// everything else as velvo-gateway starts.
inline velvo_gateway::SandboxOptions sandboxOptions(int mediaKibPerSecond = 0) {
  velvo_gateway::SandboxOptions options;
  options.keys = gatewaySettings("");
  options.allowedSkew = std::chrono::seconds(900);
  options.mediaKibPerSecond = mediaKibPerSecond;
  return options;
}

// A velvo-gateway sandbox on 127.0.0.1 at an ephemeral port, serving on its
// own thread for the life of the object, with the test key pair.
class RunningSandbox {
 public:
  explicit RunningSandbox(int mediaKibPerSecond = 0) : RunningSandbox(sandboxOptions(mediaKibPerSecond)) {}
  explicit RunningSandbox(velvo_gateway::SandboxOptions options) {
    giveGatewayCallsTheTimeOfALoadedMachine();
    server = std::make_unique<velvo_gateway::SandboxServer>(options);
    if (server->bind(0) <= 0) std::abort();
    listener = std::thread([this] { server->run(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!server->running()) {
      if (std::chrono::steady_clock::now() > deadline) std::abort();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  RunningSandbox(const RunningSandbox&) = delete;
  RunningSandbox& operator=(const RunningSandbox&) = delete;
  ~RunningSandbox() {
    server->stop();
    listener.join();
  }

  velvo_gateway::SandboxServer& sandbox() { return *server; }
  std::string baseUrl() const { return server->baseUrl(); }
  int port() const { return server->port(); }
  // The settings a client of this sandbox signs with.
  nimbo_signer::GatewaySettings settings() const { return gatewaySettings(baseUrl()); }

 private:
  std::unique_ptr<velvo_gateway::SandboxServer> server;
  std::thread listener;
};

// One call as it goes on the wire: the target path, the headers and the body.
struct WireCall {
  std::string path;
  std::map<std::string, std::string> headers;
  std::string body;
};

// A call to `path` with the compact JSON `body`, signed with `settings` as
// of `when` the way the library signs a gateway call.
inline WireCall signedCall(const nimbo_signer::GatewaySettings& settings, const std::string& path,
                           const std::string& body,
                           std::chrono::system_clock::time_point when =
                               std::chrono::system_clock::now()) {
  bool signedOk = false;
  const nimbo_signer::GatewaySignature signature = nimbo_signer::signGatewayRequestAt(
      settings, settings.baseUrl + path, body, when, nimbo_signer::makeNonce(), signedOk);
  WireCall call{path, {}, body};
  call.headers["authorization"] = signature.authorization;
  call.headers["x-nimbo-date"] = signature.date;
  call.headers["x-nimbo-nonce"] = signature.nonce;
  call.headers["content-type"] = nimbo_signer::kGatewayContentType;
  return call;
}

// The answer of a call: HTTP status and body parsed as JSON (null when not).
struct WireAnswer {
  int status = 0;
  Json::Value json;
  std::string body;
};

// Sends `call` as it stands (a header with empty value is left out).
inline WireAnswer send(const std::string& baseUrl, const WireCall& call) {
  httplib::Client client(baseUrl);
  timeLikeALoadedMachine(client);
  httplib::Headers headers;
  std::string contentType;
  for (const auto& [name, value] : call.headers) {
    if (value.empty()) continue;
    if (name == "content-type") contentType = value;
    else headers.emplace(name, value);
  }
  WireAnswer answer;
  const auto result = client.Post(call.path.c_str(), headers, call.body, contentType.c_str());
  if (!result) return answer;
  answer.status = result->status;
  answer.body = result->body;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  if (!reader->parse(answer.body.data(), answer.body.data() + answer.body.size(), &answer.json,
                     &errors)) {
    answer.json = Json::Value();
  }
  return answer;
}

}  // namespace velvo_test
