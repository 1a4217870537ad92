/*
 * Runs each vector directory through the signer and compares the results with the texts stored
 * beside the inputs. One test goes stage by stage, feeding each result into the next, so the first
 * failed expectation points at the stage that diverged. The second runs signAt as a whole, and the
 * third sends the vectors that fit through signGatewayRequestAt. Time and nonce are read from the
 * vector files, because a signature can only be compared when both are fixed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "SignerTestSupport.h"
#include "signer/HexEncode.h"
#include "signer/NimboSignerImpl.h"
#include "gateway/GatewaySigningDetail.h"
#include "support/TempDir.h"

// Golden vectors in tests/signer/vectors (see its README for how they were
// computed outside this code), checked stage by stage and end to end.
namespace {

using namespace nimbo_signer;
namespace fs = std::filesystem;

struct Vector {
  std::string name;
  fs::path dir;
  // Nothing is trimmed here, so a newline at the end of a vector file would become part of the
  // value.
  std::string file(const char* part) const { return velvo_test::readFile(dir / part); }
};

std::vector<Vector> vectors() {
  std::vector<Vector> found;
  // Plain files beside the vector directories are skipped. The iteration order is unspecified, so
  // failures are told apart by the vector's name, not its position.
  for (const auto& entry : fs::directory_iterator(VELVO_SIGNER_VECTORS_DIR)) {
    if (entry.is_directory()) found.push_back({entry.path().filename().string(), entry.path()});
  }
  return found;
}

SigningMethod methodFrom(const std::string& name) {
  // Tries the enum values 0 to 5 against methodName instead of keeping a second table: "PUT" stops
  // at 3. The bound must grow with the enum, or a new method is reported as unknown.
  for (int value = 0; value <= 5; ++value) {
    const auto method = static_cast<SigningMethod>(value);
    if (name == methodName(method)) return method;
  }
  // ADD_FAILURE marks the test as failed but does not leave the function, so a value still has to
  // be returned.
  ADD_FAILURE() << "unknown method " << name;
  return SigningMethod::Get;
}

// The request of a vector as a caller would build it, without the signer's
// own headers.
SigningRequest requestOf(const Vector& v) {
  SigningRequest request(SigningUri(v.file("url.txt")), methodFrom(v.file("method.txt")));
  std::string headers = v.file("headers.txt");
  // Walks the text line by line; a last line without a newline ends at the end of the text. For
  // "A:1\nB:2" the lines are [0,3) and [4,7), then start becomes 8 and the loop stops.
  for (std::size_t start = 0; start < headers.size();) {
    std::size_t end = headers.find('\n', start);
    if (end == std::string::npos) end = headers.size();
    const std::string line = headers.substr(start, end - start);
    const std::size_t colon = line.find(':');
    // Only the first colon separates, so a value may hold colons itself. The space after it stays
    // in the value, and a line without a colon is skipped.
    if (colon != std::string::npos) {
      request.setHeader(line.substr(0, colon).c_str(), line.substr(colon + 1));
    }
    start = end + 1;
  }
  request.body = signer_test::bodyStream(v.file("body.txt"));
  return request;
}

std::chrono::system_clock::time_point timeOf(const Vector& v) {
  return signer_test::fromMilliseconds(std::stoll(v.file("time-ms.txt")));
}

// The day is the first eight characters of the full stamp: "20240102T030405Z" gives "20240102".
std::string dateOf(const Vector& v) { return v.file("date.txt").substr(0, 8); }

TEST(SignerVectors, EachStageMatchesTheGoldenText) {
  const auto all = vectors();
  // Without this, an empty vector directory would let the loop pass with nothing checked.
  ASSERT_FALSE(all.empty());
  for (const auto& v : all) {
    NimboSignerImpl impl({v.file("access-key-id.txt"), v.file("secret-access-key.txt")},
                         v.file("service.txt"), v.file("region.txt"));
    SigningRequest request = requestOf(v);

    const std::string payload = impl.payloadHash(request);
    EXPECT_EQ(payload, v.file("payload-hash.txt")) << v.name;

    // signAt is not called here, so the date and nonce headers are set by hand. They have to be
    // present before canonicalRequest reads the request.
    request.setHeader("x-nimbo-date", v.file("date.txt"));
    request.setHeader("x-nimbo-nonce", v.file("nonce.txt"));
    const CanonicalRequest canonical = impl.canonicalRequest(request, payload);
    EXPECT_EQ(canonical.text, v.file("canonical-request.txt")) << v.name;

    const std::string canonicalHash = Sha256().digestHex(canonical.text).value;
    const std::string toSign = impl.stringToSign(v.file("date.txt"), dateOf(v), canonicalHash,
                                                 v.file("region.txt"), v.file("service.txt"));
    EXPECT_EQ(toSign, v.file("string-to-sign.txt")) << v.name;

    const SecretText key = impl.signingKey(v.file("secret-access-key.txt"), dateOf(v),
                                            v.file("region.txt"), v.file("service.txt"));
    // The key is raw bytes, so it is turned into hex to compare it with the text file.
    EXPECT_EQ(hexEncode(reinterpret_cast<const unsigned char*>(key.data()), key.size()),
              v.file("signing-key.hex.txt"))
        << v.name;

    const std::string authorization = v.file("authorization.txt");
    const std::string signature = impl.signatureOf(toSign, key);
    // The signature is the last 64 characters, the length of a SHA-256 digest in hex. On a shorter
    // file the unsigned subtraction wraps and substr throws.
    EXPECT_EQ(authorization.substr(authorization.size() - 64), signature) << v.name;
  }
}

TEST(SignerVectors, SignAtProducesTheGoldenHeaders) {
  for (const auto& v : vectors()) {
    NimboSignerImpl impl({v.file("access-key-id.txt"), v.file("secret-access-key.txt")},
                         v.file("service.txt"), v.file("region.txt"));
    SigningRequest request = requestOf(v);
    // An assertion, as the headers compared below mean nothing when signing failed; it also ends
    // the loop over the remaining vectors.
    ASSERT_TRUE(impl.signAt(request, timeOf(v), v.file("nonce.txt"))) << v.name;
    EXPECT_EQ(request.header("authorization"), v.file("authorization.txt")) << v.name;
    EXPECT_EQ(request.header("x-nimbo-date"), v.file("date.txt")) << v.name;
    EXPECT_EQ(request.header("x-nimbo-nonce"), v.file("nonce.txt")) << v.name;
  }
}

// Vectors shaped like a gateway call (a POST whose only header is the
// gateway content type) also go through the gateway assembly.
TEST(SignerVectors, GatewayCallsProduceTheGoldenSignature) {
  int checked = 0;
  for (const auto& v : vectors()) {
    // signGatewayRequestAt is given neither method nor headers, so only vectors with exactly this
    // method and header text can yield the same signature.
    if (v.file("method.txt") != "POST" ||
        v.file("headers.txt") != "Content-Type: application/json;charset=utf-8\n") {
      continue;
    }
    GatewaySettings settings;
    settings.accessKeyId = v.file("access-key-id.txt");
    settings.secretAccessKey = v.file("secret-access-key.txt");
    settings.region = v.file("region.txt");
    settings.serviceName = v.file("service.txt");
    bool signedOk = false;
    const GatewaySignature signature =
        signGatewayRequestAt(settings, v.file("url.txt"), v.file("body.txt"), timeOf(v),
                             v.file("nonce.txt"), signedOk);
    EXPECT_TRUE(signedOk) << v.name;
    EXPECT_EQ(signature.authorization, v.file("authorization.txt")) << v.name;
    EXPECT_EQ(signature.date, v.file("date.txt")) << v.name;
    EXPECT_EQ(signature.nonce, v.file("nonce.txt")) << v.name;
    ++checked;
  }
  // Guards the filter above: if its texts stopped matching the files, each vector would be skipped
  // and the test would pass unnoticed.
  EXPECT_GE(checked, 2);
}

}  // namespace
