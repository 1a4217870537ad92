/*
 * Checks request signing at two levels. NimboSigner::sign takes only the request, so its tests
 * look at header lengths, count and prefix. NimboSignerImpl::signAt is given the time and nonce,
 * which makes whole headers comparable between runs. Its payloadHash and canonicalRequest are also
 * tested alone: the hash of the body is passed in and ends the canonical text.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>

#include "SignerTestSupport.h"
#include "signer/NimboSigner.h"
#include "signer/NimboSignerImpl.h"

namespace {

using namespace nimbo_signer;
using signer_test::bodyStream;
using signer_test::fromMilliseconds;

// The SHA-256 digest of zero bytes, expected both for a request without a body and for one whose
// body is empty.
const char kEmptyHash[] = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
const NimboCredentials kKeys("0123456789ABCDEF0123456789ABCDEF", "FEDCBA9876543210FEDCBA9876543210");
const char kNonce[] = "{6F9619FF8B86D011B42D00C04FC964FF}";

// The result carries two headers before signing: host, taken from the address, and content-type.
SigningRequest gatewayRequest(const std::string& body) {
  SigningRequest request(SigningUri("http://gw.velvo.test/api/v1/music/search"),
                         SigningMethod::Post);
  request.setHeader("content-type", "application/json;charset=utf-8");
  request.body = bodyStream(body);
  return request;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(NimboSigner, MissingCredentialLeavesRequestUntouched) {
  const NimboCredentials missing[] = {{"", kKeys.secretAccessKey}, {kKeys.accessKeyId, ""}};
  for (const auto& credentials : missing) {
    SigningRequest request = gatewayRequest("{}");
    // A copy, because sign works on the request in place and a refusal must leave no date or nonce
    // behind.
    const auto before = request.headers;
    NimboSigner signer(credentials, "velvomusic01", "cn-north-1");
    EXPECT_FALSE(signer.sign(request)) << credentials.accessKeyId;
    EXPECT_EQ(request.headers, before);
  }
}

TEST(NimboSigner, SignAddsDateNonceAndAuthorization) {
  SigningRequest request = gatewayRequest("{}\n");
  NimboSigner signer(kKeys, "velvomusic01", "cn-north-1");
  ASSERT_TRUE(signer.sign(request));
  EXPECT_EQ(request.header("x-nimbo-date").size(), 16u);
  EXPECT_EQ(request.header("x-nimbo-nonce").size(), 34u);
  const std::string& authorization = request.header("authorization");
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(authorization.rfind("NIMBO2-HMAC-SHA256 Credential=" + kKeys.accessKeyId + "/", 0), 0u)
      << authorization;
  // Host and content-type were there before; signing adds the date, the nonce and the
  // authorization.
  EXPECT_EQ(request.headers.size(), 5u) << signer_test::describe(request);
}

TEST(NimboSignerImpl, PayloadHashCoversWholeBodyAndRewinds) {
  NimboSignerImpl impl(kKeys, "velvomusic01", "cn-north-1");
  SigningRequest request(SigningUri("http://h/"), SigningMethod::Post);
  EXPECT_EQ(impl.payloadHash(request), kEmptyHash) << "no body";

  request.body = bodyStream("");
  EXPECT_EQ(impl.payloadHash(request), kEmptyHash) << "empty body";

  request.body = bodyStream("abc");
  // Reading the word moves the body to its end and sets eof. The hash must still cover all of
  // "abc" and leave the stream good and at 0, so that the body can then be sent from its first
  // byte.
  std::string drained;
  *request.body >> drained;
  EXPECT_EQ(impl.payloadHash(request),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_TRUE(request.body->good());
  EXPECT_EQ(request.body->tellg(), std::streampos(0));
}

TEST(NimboSignerImpl, NeverSignsUserAgentOrAuthorization) {
  NimboSignerImpl impl(kKeys, "velvomusic01", "cn-north-1");
  EXPECT_FALSE(impl.isSignedHeader("user-agent"));
  EXPECT_FALSE(impl.isSignedHeader("authorization"));
  // The comparison is case-sensitive, so the exclusion works only on lower-case names, the form in
  // which setHeader stores them.
  EXPECT_TRUE(impl.isSignedHeader("User-Agent"));
  EXPECT_TRUE(impl.isSignedHeader("host"));

  SigningRequest request = gatewayRequest("{}");
  request.setHeader("User-Agent", "tester/1.0");
  request.setHeader("Authorization", "stale");
  ASSERT_TRUE(impl.signAt(request, fromMilliseconds(1704164645000), kNonce));
  const std::string& authorization = request.header("authorization");
  EXPECT_NE(authorization, "stale");
  EXPECT_NE(authorization.find("SignedHeaders=content-type;host;x-nimbo-date;x-nimbo-nonce, "),
            std::string::npos)
      << authorization;

  // The same request without the two extra headers, signed with the same time and nonce, must get
  // the same authorization; otherwise one of them would have entered the signature.
  SigningRequest plain = gatewayRequest("{}");
  ASSERT_TRUE(impl.signAt(plain, fromMilliseconds(1704164645000), kNonce));
  EXPECT_EQ(plain.header("authorization"), authorization);
}

TEST(NimboSignerImpl, SignAtIsDeterministic) {
  NimboSignerImpl impl(kKeys, "velvomusic01", "cn-north-1");
  SigningRequest first = gatewayRequest("{\"id\":1}\n");
  SigningRequest second = gatewayRequest("{\"id\":1}\n");
  ASSERT_TRUE(impl.signAt(first, fromMilliseconds(1704164645000), kNonce));
  // 999 ms later but within the same second. The date is written in whole seconds, so both
  // requests get 20240102T030405Z and equal headers.
  ASSERT_TRUE(impl.signAt(second, fromMilliseconds(1704164645999), kNonce));
  EXPECT_EQ(first.headers, second.headers);
}

TEST(NimboSignerImpl, AuthorizationNamesCredentialScopeAndSignedHeaders) {
  NimboSignerImpl impl(kKeys, "velvomusic01", "cn-north-1");
  SigningRequest request = gatewayRequest("{}");
  ASSERT_TRUE(impl.signAt(request, fromMilliseconds(1704164645000), kNonce));
  const std::string& authorization = request.header("authorization");
  // Two separators mean three parts, of which the credential comes first.
  EXPECT_EQ(occurrences(authorization, ", "), 2u) << authorization;
  EXPECT_NE(authorization.find("Credential=" + kKeys.accessKeyId +
                               "/20240102/cn-north-1/velvomusic01/nimbo2_request, "),
            std::string::npos)
      << authorization;
  // The secret key goes into the signature but must not itself appear in the header.
  EXPECT_EQ(authorization.find(kKeys.secretAccessKey), std::string::npos);
}

TEST(NimboSignerImpl, DateHeaderAndScopeAgreeJustBeforeMidnight) {
  NimboSignerImpl impl(kKeys, "velvomusic01", "cn-north-1");
  SigningRequest request = gatewayRequest("{}");
  // This is 100 ms before 2024 begins in UTC. Rounding up would move the stamp into the next day,
  // and a scope taken from another clock reading could name a different day than the header.
  ASSERT_TRUE(impl.signAt(request, fromMilliseconds(1704067199900), kNonce));
  EXPECT_EQ(request.header("x-nimbo-date"), "20231231T235959Z");
  EXPECT_NE(request.header("authorization").find("/20231231/cn-north-1/"), std::string::npos);
}

TEST(NimboSignerImpl, CanonicalRequestOfAGatewayCallHasTenLines) {
  NimboSignerImpl impl(kKeys, "velvomusic01", "cn-north-1");
  SigningRequest request(SigningUri("http://gw.velvo.test:8080/api/x"), SigningMethod::Post);
  // canonicalRequest is called directly here, so the date and nonce that signing would add are set
  // by hand.
  request.setHeader("content-type", "application/json;charset=utf-8");
  request.setHeader("x-nimbo-date", "20240102T030405Z");
  request.setHeader("x-nimbo-nonce", kNonce);
  const CanonicalRequest canonical = impl.canonicalRequest(request, kEmptyHash);
  EXPECT_EQ(canonical.signedHeaders, "content-type;host;x-nimbo-date;x-nimbo-nonce");
  // The empty third line is the query, which this address lacks. The other blank line follows the
  // headers, each of which ends in its own line break. The host keeps its port, and the payload
  // hash closes the text without a line break.
  EXPECT_EQ(canonical.text, std::string("POST\n/api/x\n\n"
                                        "content-type:application/json;charset=utf-8\n"
                                        "host:gw.velvo.test:8080\n"
                                        "x-nimbo-date:20240102T030405Z\n"
                                        "x-nimbo-nonce:") +
                                kNonce + "\n\ncontent-type;host;x-nimbo-date;x-nimbo-nonce\n" +
                                kEmptyHash);
}

}  // namespace
