#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <memory>
#include <string>

#include "signer/SignerTestSupport.h"
#include "support/GatewayTestSettings.h"
#include "http/HttpRequest.h"
#include "signer/NimboSignerImpl.h"
#include "gateway/ApplyGatewaySignature.h"
#include "gateway/SignGatewayRequest.h"
#include "support/GatewayReplay.h"
#include "support/LocalHttpServer.h"

namespace {

using namespace nimbo_signer;

std::shared_ptr<HttpUtils::HttpRequest> searchRequest(const std::string& url) {
  auto request = std::make_shared<HttpUtils::HttpRequest>(url, HttpUtils::Post);
  request->params["page"] = "1";
  request->params["perpage"] = "20";
  request->params["phrase"] = "\xE9\x9B\xA8";  // a non-ASCII phrase: its bytes are signed as sent
  return request;
}

TEST(ApplyGatewaySignature, AttachesExactlyTheSignedHeaders) {
  const std::string url = "http://gw.velvo.test/music/api/resMusic/searchMusic";
  auto request = searchRequest(url);
  bool signedOk = false;
  const GatewaySignature signature =
      signGatewayRequest(velvo_test::gatewaySettings("http://gw.velvo.test"), url, request->buildBody(), signedOk);
  ASSERT_TRUE(signedOk);

  ASSERT_TRUE(applyGatewaySignature(request, signature));
  const std::map<std::string, std::string> expected = {
      {"authorization", signature.authorization},
      {"content-type", "application/json;charset=utf-8"},
      {"x-nimbo-date", signature.date},
      {"x-nimbo-nonce", signature.nonce},
  };
  EXPECT_EQ(request->headers, expected);
  EXPECT_TRUE(request->jsonBody);
}

TEST(ApplyGatewaySignature, RefusesAnIncompleteSignature) {
  const GatewaySignature complete{"{6F9619FF8B86D011B42D00C04FC964FF}", "20240102T030405Z",
                                  "NIMBO2-HMAC-SHA256 Credential=x"};
  struct {
    const char* missing;
    GatewaySignature signature;
  } cases[] = {
      {"nonce", {"", complete.date, complete.authorization}},
      {"date", {complete.nonce, "", complete.authorization}},
      {"authorization", {complete.nonce, complete.date, ""}},
      {"everything", {}},
  };
  for (const auto& c : cases) {
    auto request = searchRequest("http://gw.velvo.test/x");
    EXPECT_FALSE(applyGatewaySignature(request, c.signature)) << c.missing;
    EXPECT_TRUE(request->headers.empty()) << c.missing;
  }
}

TEST(ApplyGatewaySignature, UnsignedCallGetsNoHeaders) {
  GatewaySettings settings = velvo_test::gatewaySettings("http://gw.velvo.test");
  settings.secretAccessKey.clear();
  auto request = searchRequest("http://gw.velvo.test/x");
  bool signedOk = true;
  const GatewaySignature signature =
      signGatewayRequest(settings, request->url, request->buildBody(), signedOk);
  EXPECT_FALSE(signedOk);
  EXPECT_FALSE(applyGatewaySignature(request, signature));
  EXPECT_TRUE(request->headers.empty());
}

// What the gateway does: sign again from the bytes that arrived (host
// header, path, content type, date, nonce and body) and compare.
TEST(ApplyGatewaySignature, SignatureVerifiesAgainstWhatTheServerReceived) {
  velvo_test::LocalHttpServer server;
  server.server().Post("/music/api/resMusic/searchMusic",
                       [](const httplib::Request&, httplib::Response& response) {
                         response.set_content("{\"code\":200}", "application/json");
                       });
  server.start();
  const GatewaySettings settings = velvo_test::gatewaySettings(server.url(""));
  const std::string url = settings.baseUrl + "/music/api/resMusic/searchMusic";

  auto request = searchRequest(url);
  bool signedOk = false;
  const GatewaySignature signature =
      signGatewayRequest(settings, url, request->buildBody(), signedOk);
  ASSERT_TRUE(signedOk);
  ASSERT_TRUE(applyGatewaySignature(request, signature));
  int status = 0;
  request->perform([&](bool, int code, const std::string&) { status = code; });
  ASSERT_EQ(status, 200);

  const auto received = server.requests();
  ASSERT_EQ(received.size(), 1u);
  const velvo_test::ReceivedRequest& arrived = received[0];
  EXPECT_EQ(arrived.header("Host"), "127.0.0.1:" + std::to_string(server.port()));

  EXPECT_EQ(velvo_test::expectedAuthorization(arrived, settings), arrived.header("authorization"));
}

}  // namespace
