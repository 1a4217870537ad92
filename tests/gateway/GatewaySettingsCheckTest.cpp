#include <gtest/gtest.h>

#include <string>

#include "gateway/GatewaySettingsCheck.h"
#include "support/GatewayTestSettings.h"

namespace {

using namespace nimbo_signer;

TEST(GatewaySettingsCheck, BaseUrlIsSchemeAndHostAlone) {
  const struct {
    const char* url;
    bool accepted;
  } cases[] = {
      {"http://gateway.example", true},
      {"https://gateway.example", true},
      {"http://127.0.0.1:8080", true},
      {"http://gw-1.example_net.test:65535", true},
      {"http://[::1]:9", true},
      {"http://[fe80::1]", true},
      {"http://localhost", true},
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
      {"http://gateway.example:", false},
      {"http://gateway.example:0", false},
      {"http://gateway.example:65536", false},
      {"http://gateway.example:80a", false},
      {"http://gateway.example:123456", false},
      {"http://gate way.example", false},
      {"http://[::1", false},
      {"http://[]", false},
      {"http://[::1]x", false},
      {"http://[g::1]", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isGatewayBaseUrl(c.url), c.accepted) << c.url;
}

TEST(GatewaySettingsCheck, HostSettingsNeedAKeyPairAndNoControlCharacter) {
  const GatewaySettings good = velvo_test::gatewaySettings("http://127.0.0.1:9");
  EXPECT_TRUE(isUsableHostSettings(good));
  GatewaySettings noRegionNorService = good;
  noRegionNorService.region.clear();
  noRegionNorService.serviceName.clear();
  EXPECT_TRUE(isUsableHostSettings(noRegionNorService));

  const struct {
    const char* name;
    std::string GatewaySettings::*field;
    std::string value;
  } refused[] = {
      {"no access key id", &GatewaySettings::accessKeyId, ""},
      {"no secret", &GatewaySettings::secretAccessKey, ""},
      {"no base URL", &GatewaySettings::baseUrl, ""},
      {"a path", &GatewaySettings::baseUrl, "http://127.0.0.1:9/api"},
      {"line feed in the key id", &GatewaySettings::accessKeyId, "0123\n4567"},
      {"carriage return in the secret", &GatewaySettings::secretAccessKey, "FEDC\rBA98"},
      {"tab in the region", &GatewaySettings::region, "cn-north-1\t"},
      {"nul in the service", &GatewaySettings::serviceName, std::string("velvo\0music", 11)},
      {"delete in the key id", &GatewaySettings::accessKeyId, "0123\x7f"},
      {"escape in the region", &GatewaySettings::region, "\x1b[0m"},
  };
  for (const auto& c : refused) {
    GatewaySettings settings = good;
    settings.*(c.field) = c.value;
    EXPECT_FALSE(isUsableHostSettings(settings)) << c.name;
  }
  GatewaySettings utf8 = good;
  utf8.serviceName = "m\xc3\xbasica";  // bytes from 0x80 up are not control characters
  EXPECT_TRUE(isUsableHostSettings(utf8));
}

}  // namespace
