#include <gtest/gtest.h>

#include <string>

#include "gateway/GatewaySettingsCheck.h"
#include "support/CertificatePem.h"
#include "support/GatewayTestSettings.h"
#include "support/SelfSignedCertificate.h"
#include "support/TempDir.h"

namespace {

using namespace nimbo_signer;

// A DNS name of `length` characters in labels of at most 63.
std::string hostOfLength(std::size_t length) {
  std::string name;
  while (name.size() < length) {
    if (!name.empty()) name += '.';
    name += std::string(std::min<std::size_t>(63, length - name.size()), 'a');
  }
  if (name.back() == '.') name.back() = 'b';
  return name;
}

TEST(GatewaySettingsCheck, BaseUrlIsSchemeAndHostAlone) {
  const struct {
    std::string url;
    bool accepted;
  } cases[] = {
      {"http://gateway.example", true},
      {"https://gateway.example", true},
      {"http://127.0.0.1:8080", true},
      {"http://gw-1.example_net.test:65535", true},
      {"http://[::1]:9", true},
      {"http://[fe80::1]", true},
      {"http://[::ffff:127.0.0.1]:80", true},
      {"http://localhost", true},
      {"http://" + hostOfLength(253), true},
      {"http://" + hostOfLength(254), false},
      {"http://" + std::string(63, 'a') + ".test", true},
      {"http://" + std::string(64, 'a') + ".test", false},
      {"http://a..test", false},
      {"http://.test", false},
      {"http://test.", false},
      {"", false},
      {"gateway.example", false},
      {"ftp://gateway.example", false},
      {"HTTP://gateway.example", false},
      {"http://", false},
      {"http://:8080", false},
      {"http://gateway.example/", false},
      {"http://gateway.example/music", false},
      {"http://gateway.example?x=1", false},
      {"http://gateway.example#top", false},
      {"http://user:pw@gateway.example", false},
      {"http://user@gateway.example", false},
      {"http://gateway.example:", false},
      {"http://gateway.example:0", false},
      {"http://gateway.example:65536", false},
      {"http://gateway.example:80a", false},
      {"http://gateway.example:123456", false},
      {"http://gate way.example", false},
      {"http://gate,way.example", false},
      {"http://[::1", false},
      {"http://[]", false},
      {"http://[::1]x", false},
      {"http://[g::1]", false},
      {"http://[1.2.3.4]", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isGatewayBaseUrl(c.url), c.accepted) << c.url;
}

void setField(GatewaySettings& settings, GatewayField field, const std::string& value) {
  switch (field) {
    case GatewayField::BaseUrl: settings.baseUrl = value; break;
    case GatewayField::Region: settings.region = value; break;
    case GatewayField::ServiceName: settings.serviceName = value; break;
    case GatewayField::AccessKeyId: settings.accessKeyId = value; break;
    case GatewayField::SecretAccessKey: settings.secretAccessKey = value; break;
    case GatewayField::CaFile: settings.caFile = value; break;
  }
}

TEST(GatewaySettingsCheck, EveryValueIsCheckedAndTheFaultNamed) {
  const GatewaySettings good = velvo_test::gatewaySettings("http://127.0.0.1:9");
  EXPECT_TRUE(isUsableHostSettings(good));
  GatewaySettings noRegionNorService = good;
  noRegionNorService.region.clear();
  noRegionNorService.serviceName.clear();
  EXPECT_TRUE(isUsableHostSettings(noRegionNorService));

  using F = GatewayField;
  const struct {
    const char* name;
    GatewayField field;
    std::string value;
    const char* reason;     // "" when accepted
    bool acceptedAsPart;    // by a source that gives part of a set
  } cases[] = {
      {"no access key id", F::AccessKeyId, "", "is not given", true},
      {"no secret", F::SecretAccessKey, "", "is not given", true},
      {"no base URL", F::BaseUrl, "", "is not given", true},
      {"a path", F::BaseUrl, "http://127.0.0.1:9/api", "is not \"http://\" or \"https://\" and a host (and port) alone", false},
      {"line feed in the key id", F::AccessKeyId, "0123\n4567", "holds a control character", false},
      {"carriage return in the secret", F::SecretAccessKey, "FEDC\rBA98", "holds a control character", false},
      {"tab in the region", F::Region, "cn-north-1\t", "holds a control character", false},
      {"nul in the service", F::ServiceName, std::string("velvo\0music", 11), "holds a control character", false},
      {"delete in the key id", F::AccessKeyId, "0123\x7f", "holds a control character", false},
      {"escape in the region", F::Region, "\x1b[0m", "holds a control character", false},
      {"line feed in the CA file", F::CaFile, "/tmp/ca\n.pem", "holds a control character", false},
      {"comma in the key id", F::AccessKeyId, "KEY,Signature=x", "may hold only ASCII letters, digits, \"-\", \"_\", \".\" and \"~\"", false},
      {"space in the region", F::Region, "cn north", "may hold only ASCII letters, digits, \"-\", \"_\", \".\" and \"~\"", false},
      {"slash in the service", F::ServiceName, "velvo/music", "may hold only ASCII letters, digits, \"-\", \"_\", \".\" and \"~\"", false},
      {"non-ASCII service", F::ServiceName, "m\xc3\xbasica", "may hold only ASCII letters, digits, \"-\", \"_\", \".\" and \"~\"", false},
      {"too long region", F::Region, std::string(129, 'r'), "is longer than 128 characters", false},
      {"longest region", F::Region, std::string(128, 'r'), "", true},
      {"every scope character", F::AccessKeyId, "AZaz09-_.~", "", true},
      {"a secret of any printable bytes", F::SecretAccessKey, "a,b c/d=\xc3\xba", "", true},
      {"a missing CA file", F::CaFile, "/nonexistent/ca.pem", "no such file", false},
      {"a folder as CA file", F::CaFile, "/", "a directory, not a file", false},
  };
  for (const auto& c : cases) {
    GatewaySettings settings = good;
    setField(settings, c.field, c.value);
    const auto whole = checkGatewaySettings(settings, SettingsScope::Whole);
    EXPECT_EQ(whole.has_value(), *c.reason != '\0') << c.name;
    if (whole) {
      EXPECT_EQ(whole->field, c.field) << c.name;
      EXPECT_EQ(whole->reason, c.reason) << c.name;
    }
    EXPECT_EQ(isUsableHostSettings(settings), !whole.has_value()) << c.name;
    GatewaySettings part;
    setField(part, c.field, c.value);
    EXPECT_EQ(checkGatewaySettings(part, SettingsScope::Part).has_value(), !c.acceptedAsPart) << c.name;
  }
}

TEST(GatewaySettingsCheck, CaFileMustHoldAPemCertificate) {
  velvo_test::TempDir dir;
  const std::string pem = velvo_test::pemOf(velvo_test::SelfSignedCertificate().certificate());
  ASSERT_NE(pem.find("-----BEGIN CERTIFICATE-----"), std::string::npos);
  const struct {
    const char* name;
    std::string content;
    const char* reason;  // "" when accepted
  } cases[] = {
      {"one certificate", pem, ""},
      {"two certificates and text around them", "a bundle\n" + pem + pem + "end\n", ""},
      {"empty", "", "empty"},
      {"text alone", "not a certificate\n", "holds no PEM certificate"},
      {"a broken certificate",
       "-----BEGIN CERTIFICATE-----\nnot base64 at all\n-----END CERTIFICATE-----\n",
       "holds no PEM certificate"},
      {"a private key alone", "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n",
       "holds no PEM certificate"},
      // Past the part read first, the rest of the file is still looked at.
      {"a certificate after a long preface", std::string(200 * 1024, '#') + "\n" + pem, ""},
      {"a long text alone", std::string(200 * 1024, '#') + "\n", "holds no PEM certificate"},
      {"a certificate cut off", pem.substr(0, pem.size() / 2), "holds no PEM certificate"},
      {"one byte over the limit", pem + std::string(8 * 1024 * 1024 + 1 - pem.size(), '\n'),
       "larger than 8388608 bytes"},
      {"the limit exactly", pem + std::string(8 * 1024 * 1024 - pem.size(), '\n'), ""},
  };
  for (const auto& c : cases) {
    const auto file = dir.path() / "ca.pem";
    velvo_test::writeFile(file, c.content);
    GatewaySettings settings = velvo_test::gatewaySettings("https://127.0.0.1:9");
    settings.caFile = velvo_test::utf8(file);
    const auto refusal = checkGatewaySettings(settings, SettingsScope::Whole);
    EXPECT_EQ(refusal.has_value(), *c.reason != '\0') << c.name;
    if (refusal) {
      EXPECT_EQ(refusal->field, GatewayField::CaFile) << c.name;
      EXPECT_EQ(refusal->reason, c.reason) << c.name;
    }
  }
}

}  // namespace
