// One rule for the base URL in every source of gateway settings: the
// VELVO_* variable, the settings file they name, the host's values
// (configureGatewaySettings) and a file the host names: one trailing "/"
// is dropped, anything more after the host is refused, and a refusal says
// why in the same words, each source naming the value its own way.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "gateway/GatewaySettings.h"
#include "gateway/GatewaySettingsSource.h"
#include "support/TempDir.h"

namespace {

using namespace nimbo_signer;

const char kRefused[] = "is not \"http://\" or \"https://\" and a host (and port) alone";

struct UrlCase {
  const char* url;
  const char* taken;  // the base URL in effect; nullptr: refused
};

const UrlCase kUrls[] = {
    {"http://gw.test:81", "http://gw.test:81"},
    {"http://gw.test:81/", "http://gw.test:81"},
    {"https://[::1]:8443/", "https://[::1]:8443"},
    {"HTTPS://gw.test/", nullptr},
    {"http://gw.test:81//", nullptr},
    {"http://gw.test:81/music", nullptr},
    {"http://gw.test:81/music/", nullptr},
    {"http://gw.test:81/?a=b", nullptr},
    {"http:///", nullptr},
};

// What one source made of a URL: the base URL it took, or why it refused.
struct Outcome {
  std::string baseUrl;
  std::string refusal;
};

std::string settingsFileText(const std::string& url) {
  return R"({"baseUrl":")" + url +
         R"(","accessKeyId":"KEYKEYKEYKEY","secretAccessKey":"SECRETSECRET"})";
}

Outcome fromVariable(const std::string& url) {
  const std::map<std::string, std::string> variables = {{"VELVO_GATEWAY_URL", url}};
  const GatewaySettingsInEffect effect = settingsFromSources(
      [&variables](const char* name) {
        const auto found = variables.find(name);
        return found == variables.end() ? std::string() : found->second;
      },
      "");
  return {effect.settings.baseUrl, effect.environmentError};
}

Outcome fromEnvironmentFile(const std::string& url) {
  const GatewaySettingsInEffect effect =
      settingsFromSources([](const char*) { return std::string(); }, settingsFileText(url));
  return {effect.settings.baseUrl, effect.settingsFileError};
}

// The host's two ways change the process's settings; each refusal must also
// be what hostSettingsRefusal() says afterwards.
Outcome fromHostValues(const std::string& url) {
  GatewaySettings settings;
  settings.baseUrl = url;
  settings.accessKeyId = "KEYKEYKEYKEY";
  settings.secretAccessKey = "SECRETSECRET";
  const std::optional<std::string> refusal = configureGatewaySettings(settings);
  if (refusal) {
    EXPECT_EQ(hostSettingsRefusal(), *refusal) << url;
    return {"", *refusal};
  }
  EXPECT_EQ(hostSettingsRefusal(), "") << url;
  return {gatewaySettings()->baseUrl, ""};
}

Outcome fromHostFile(const std::string& url) {
  const velvo_test::TempDir dir;
  const auto path = dir.path() / "gateway.json";
  velvo_test::writeFile(path, settingsFileText(url));
  const std::optional<std::string> refusal = configureGatewaySettingsFromFile(velvo_test::utf8(path));
  if (refusal) {
    EXPECT_EQ(hostSettingsRefusal(), *refusal) << url;
    return {"", *refusal};
  }
  EXPECT_EQ(hostSettingsRefusal(), "") << url;
  return {gatewaySettings()->baseUrl, ""};
}

TEST(BaseUrlRule, EverySourceDropsOneTrailingSlashAndRefusesTheRestAlike) {
  const struct {
    const char* name;
    Outcome (*apply)(const std::string& url);
    const char* prefix;  // how the refusal names the value
  } sources[] = {
      {"VELVO_GATEWAY_URL", fromVariable, "VELVO_GATEWAY_URL: "},
      {"the settings file", fromEnvironmentFile, "member \"baseUrl\": "},
      {"configureGateway", fromHostValues, "baseUrl: "},
      {"configureGatewayFromFile", fromHostFile, "member \"baseUrl\": "},
  };
  for (const auto& source : sources) {
    for (const UrlCase& c : kUrls) {
      const Outcome outcome = source.apply(c.url);
      if (c.taken != nullptr) {
        EXPECT_EQ(outcome.baseUrl, c.taken) << source.name << ", " << c.url;
        EXPECT_EQ(outcome.refusal, "") << source.name << ", " << c.url;
      } else {
        EXPECT_EQ(outcome.baseUrl, "") << source.name << ", " << c.url;
        EXPECT_EQ(outcome.refusal, std::string(source.prefix) + kRefused) << source.name << ", " << c.url;
      }
    }
  }
}

}  // namespace
