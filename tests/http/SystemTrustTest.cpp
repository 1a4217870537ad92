// HTTPS on Windows, verified against the system's certificate store: a test
// CA is added to the current user's root store, and a server on localhost
// presents a certificate that CA issued for "localhost", one from a CA that
// nobody trusts, or one the trusted CA issued for another name. Both
// transfers must take the first and refuse the others with libcurl's
// verification code, leaving no file behind.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <random>
#include <string>

#include "http/FileRequest.h"
#include "http/HttpRequest.h"
#include "http/TrustSource.h"
#include "support/LocalHttpServer.h"
#include "support/TempDir.h"
#include "support/TestCertificateAuthority.h"
#include "support/TrustedRootCertificate.h"

namespace {

using velvo_test::LocalHttpServer;
using velvo_test::TestCertificateAuthority;

enum class Issuer { TrustedCa, UntrustedCa };

struct Case {
  const char* name;
  Issuer issuer;
  const char* certifiedName;  // the name in the server's certificate
  bool accepted;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

const Case kCases[] = {
    {"TrustedCa", Issuer::TrustedCa, "localhost", true},
    {"UntrustedCa", Issuer::UntrustedCa, "localhost", false},
    {"WrongHostName", Issuer::TrustedCa, "elsewhere.invalid", false},
};

// Several TLS records' worth, every byte value present.
std::string trackBytes() {
  std::string bytes(300 * 1024 + 17, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 31 + i / 997) & 0xFF);
  return bytes;
}

// A CA name no other test process uses: the tests run side by side against
// one root store, and a verifier looks a certificate's issuer up by name.
std::string uniqueName(const std::string& base) { return base + " " + std::to_string(std::random_device()()); }

class SystemTrust : public ::testing::TestWithParam<Case> {
 protected:
  SystemTrust()
      : trustedCa(uniqueName("Velvo Test CA")),
        untrustedCa(uniqueName("Unknown Test CA")),
        trust(trustedCa.der()) {
    // The system's roots as they are now, with this test's CA: the store
    // read by an earlier test of this process lacks it.
    HttpUtils::TrustSource::forgetAll();
    const TestCertificateAuthority& issuer = GetParam().issuer == Issuer::TrustedCa ? trustedCa : untrustedCa;
    const velvo_test::IssuedCertificate issued = issuer.issue(GetParam().certifiedName);
    server = std::make_unique<LocalHttpServer>(issued.certificate.get(), issued.key.get());
    server->server().Post("/answer", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(R"({"code":0,"msg":"ok"})", "application/json");
    });
    server->server().Get("/track.mp3", [this](const httplib::Request&, httplib::Response& response) {
      response.set_content(track, "audio/mpeg");
    });
    server->start();
  }

  TestCertificateAuthority trustedCa;
  TestCertificateAuthority untrustedCa;
  velvo_test::TrustedRootCertificate trust;
  const std::string track = trackBytes();
  std::unique_ptr<LocalHttpServer> server;
};

TEST_P(SystemTrust, JsonRequest) {
  HttpUtils::HttpRequest request(server->url("/answer", "localhost"), HttpUtils::Post);
  request.setHeader("Content-Type", "application/json");
  request.params["keyword"] = "rain";
  int calls = 0;
  bool success = false;
  int code = 0;
  std::string body;
  request.perform([&](bool succeeded, int answered, const std::string& answer) {
    ++calls;
    success = succeeded;
    code = answered;
    body = answer;
  });
  EXPECT_EQ(calls, 1);
  if (GetParam().accepted) {
    EXPECT_TRUE(success);
    EXPECT_EQ(code, 200);
    EXPECT_EQ(body, R"({"code":0,"msg":"ok"})");
    EXPECT_EQ(server->requests().size(), 1u);
  } else {
    EXPECT_FALSE(success);
    EXPECT_EQ(code, CURLE_PEER_FAILED_VERIFICATION);
    EXPECT_TRUE(body.empty());
    EXPECT_TRUE(server->requests().empty());
  }
}

TEST_P(SystemTrust, Download) {
  velvo_test::TempDir dir;
  const std::filesystem::path destination = dir.path() / "7.mp3";
  HttpUtils::FileRequest request(7, server->url("/track.mp3", "localhost"), velvo_test::utf8(destination));
  int completions = 0;
  request.onComplete = [&completions](std::int64_t, bool, int, const std::string&) { ++completions; };
  request.perform();
  EXPECT_EQ(completions, 1);
  if (GetParam().accepted) {
    EXPECT_TRUE(request.success);
    const std::string received = velvo_test::readFile(destination);
    EXPECT_EQ(received.size(), track.size());
    EXPECT_TRUE(received == track) << "the file differs from what was served";
  } else {
    EXPECT_FALSE(request.success);
    EXPECT_EQ(request.code, CURLE_PEER_FAILED_VERIFICATION);
    EXPECT_TRUE(server->requests().empty());
  }
  // The destination when accepted, nothing else: no temporary file either.
  std::size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    ++entries;
    EXPECT_EQ(entry.path(), destination);
  }
  EXPECT_EQ(entries, GetParam().accepted ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Certificates, SystemTrust, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
