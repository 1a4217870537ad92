/*
 * Signs gateway requests with test settings and checks the nonce, date and authorization that come
 * back. signGatewayRequest is given no time or nonce, so its results are checked by length and
 * shape. signGatewayRequestAt takes both from the caller, which lets one test compare a whole
 * authorization with one made directly by NimboSignerImpl.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "signer/SignerTestSupport.h"
#include "support/GatewayTestSettings.h"
#include "gateway/GatewaySigningDetail.h"
#include "signer/NimboSignerImpl.h"
#include "gateway/SignGatewayRequest.h"

namespace {

using namespace nimbo_signer;

GatewaySettings testSettings() { return velvo_test::gatewaySettings("http://gw.velvo.test"); }

const char kUrl[] = "http://gw.velvo.test/api/v1/music/search";
const char kBody[] = "{\"keyword\":\"rain\",\"page\":1,\"perpage\":20}\n";

// Either credential missing is enough. signedOk starts as true so that a call that leaves it
// untouched fails the test.
TEST(GatewaySigning, MissingCredentialGivesThreeEmptyTexts) {
  GatewaySettings noId = testSettings();
  noId.accessKeyId.clear();
  GatewaySettings noSecret = testSettings();
  noSecret.secretAccessKey.clear();
  for (const GatewaySettings& settings : {noId, noSecret}) {
    bool signedOk = true;
    const GatewaySignature signature = signGatewayRequest(settings, kUrl, kBody, signedOk);
    EXPECT_FALSE(signedOk);
    EXPECT_EQ(signature.nonce, "");
    EXPECT_EQ(signature.date, "");
    EXPECT_EQ(signature.authorization, "");
  }
}

TEST(GatewaySigning, TwoSignaturesDifferInNonceAndAuthorization) {
  bool firstOk = false;
  bool secondOk = false;
  const GatewaySignature first = signGatewayRequest(testSettings(), kUrl, kBody, firstOk);
  const GatewaySignature second = signGatewayRequest(testSettings(), kUrl, kBody, secondOk);
  ASSERT_TRUE(firstOk);
  ASSERT_TRUE(secondOk);
  // That is 32 hex digits and two braces, the form of the fixed nonce in
  // EmptyBodyIsSignedAsTheEmptyText.
  EXPECT_EQ(first.nonce.size(), 34u);
  EXPECT_EQ(first.date.size(), 16u);
  EXPECT_NE(first.nonce, second.nonce);
  EXPECT_NE(first.authorization, second.authorization);
  // The text before and after the list pins it whole: one more signed header at either end or in
  // between would break the match.
  EXPECT_NE(first.authorization.find(
                ", SignedHeaders=content-type;host;x-nimbo-date;x-nimbo-nonce, Signature="),
            std::string::npos)
      << first.authorization;
}

TEST(GatewaySigning, RequestCarriesContentTypeAndBodyStream) {
  SigningRequest request = makeGatewaySigningRequest("http://gw.velvo.test:8080/api/x", "");
  EXPECT_EQ(request.method, SigningMethod::Post);
  EXPECT_EQ(request.header("content-type"), kGatewayContentType);
  EXPECT_EQ(request.header("host"), "gw.velvo.test:8080");
  // An empty body must still give a stream, one that is at its end from the start.
  ASSERT_NE(request.body, nullptr);
  EXPECT_EQ(request.body->peek(), std::char_traits<char>::eof());
}

TEST(GatewaySigning, EmptyBodyIsSignedAsTheEmptyText) {
  // Time and nonce are fixed because x-nimbo-date and x-nimbo-nonce are signed: the two
  // authorizations can only be equal when both are the same.
  const auto now = signer_test::fromMilliseconds(1704164645000);
  const std::string nonce = "{6F9619FF8B86D011B42D00C04FC964FF}";
  bool viaGateway = false;
  const GatewaySignature signature =
      signGatewayRequestAt(testSettings(), kUrl, "", now, nonce, viaGateway);
  ASSERT_TRUE(viaGateway);

  // The same request with no body stream at all has the empty text's hash.
  SigningRequest request(SigningUri(kUrl), SigningMethod::Post);
  request.setHeader("content-type", kGatewayContentType);
  const GatewaySettings settings = testSettings();
  NimboSignerImpl impl({settings.accessKeyId, settings.secretAccessKey}, settings.serviceName,
                       settings.region);
  ASSERT_TRUE(impl.signAt(request, now, nonce));
  EXPECT_EQ(signature.authorization, request.header("authorization"));
}

TEST(GatewaySigning, ConcurrentCallsAllSign) {
  std::vector<std::thread> workers;
  std::vector<GatewaySignature> results(8);
  // These are char and not bool because vector<bool> packs its elements together, so threads
  // writing neighbours would race. Each worker writes only its own index, and neither vector grows
  // while they run.
  std::vector<char> ok(8, 0);
  for (std::size_t i = 0; i < results.size(); ++i) {
    workers.emplace_back([&results, &ok, i] {
      for (int round = 0; round < 20; ++round) {
        bool signedOk = false;
        results[i] = signGatewayRequest(testSettings(), kUrl, kBody, signedOk);
        if (!signedOk) return;
      }
      ok[i] = 1;
    });
  }
  for (auto& worker : workers) worker.join();
  for (std::size_t i = 0; i < results.size(); ++i) {
    EXPECT_TRUE(ok[i]) << i;
    EXPECT_EQ(results[i].nonce.size(), 34u) << i;
  }
}

}  // namespace
