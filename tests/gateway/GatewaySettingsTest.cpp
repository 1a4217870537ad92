#include <gtest/gtest.h>

#include <map>
#include <string>

#include "gateway/GatewaySettingsSource.h"
#include "support/TempDir.h"

namespace {

using namespace nimbo_signer;

using Environment = std::map<std::string, std::string>;

EnvironmentLookup lookupIn(const Environment& environment) {
  return [environment](const char* name) {
    const auto found = environment.find(name);
    return found == environment.end() ? std::string() : found->second;
  };
}

const char kFullFile[] = R"({"baseUrl":"http://file.test/","region":"file-region",
  "serviceName":"fileservice1","accessKeyId":"FILEID","secretAccessKey":"FILESECRET"})";

struct SettingsCase {
  const char* name;
  Environment environment;
  std::string fileText;
  GatewaySettings expected;
};

const SettingsCase kCases[] = {
    {"nothing given", {}, "", {"", "cn-north-1", "", "", ""}},
    {"file only", {}, kFullFile,
     {"http://file.test", "file-region", "fileservice1", "FILEID", "FILESECRET"}},
    {"environment over file",
     {{"VELVO_GATEWAY_URL", "http://env.test"},
      {"VELVO_GATEWAY_REGION", "env-region"},
      {"VELVO_GATEWAY_SERVICE", "envservice12"},
      {"VELVO_ACCESS_KEY_ID", "ENVID"},
      {"VELVO_SECRET_ACCESS_KEY", "ENVSECRET"}},
     kFullFile,
     {"http://env.test", "env-region", "envservice12", "ENVID", "ENVSECRET"}},
    {"environment and file mixed", {{"VELVO_ACCESS_KEY_ID", "ENVID"}}, kFullFile,
     {"http://file.test", "file-region", "fileservice1", "ENVID", "FILESECRET"}},
    {"empty variable leaves the file value", {{"VELVO_ACCESS_KEY_ID", ""}}, kFullFile,
     {"http://file.test", "file-region", "fileservice1", "FILEID", "FILESECRET"}},
    {"default region", {{"VELVO_GATEWAY_URL", "http://env.test"}}, R"({"accessKeyId":"A"})",
     {"http://env.test", "cn-north-1", "", "A", ""}},
    {"malformed file", {{"VELVO_GATEWAY_SERVICE", "envservice12"}}, R"({"accessKeyId":"A",)",
     {"", "cn-north-1", "envservice12", "", ""}},
    {"file not an object", {}, R"(["http://file.test"])", {"", "cn-north-1", "", "", ""}},
    {"members of the wrong type", {}, R"({"accessKeyId":7,"secretAccessKey":{"a":1},"region":null})",
     {"", "cn-north-1", "", "", ""}},
    {"deep nesting", {}, std::string(100000, '['), {"", "cn-north-1", "", "", ""}},
    {"trailing slashes removed", {{"VELVO_GATEWAY_URL", "http://env.test//"}}, "",
     {"http://env.test", "cn-north-1", "", "", ""}},
};

TEST(GatewaySettingsSource, CombinesEnvironmentAndFile) {
  for (const auto& c : kCases) {
    const GatewaySettings settings = settingsFromSources(lookupIn(c.environment), c.fileText);
    EXPECT_EQ(settings.baseUrl, c.expected.baseUrl) << c.name;
    EXPECT_EQ(settings.region, c.expected.region) << c.name;
    EXPECT_EQ(settings.serviceName, c.expected.serviceName) << c.name;
    EXPECT_EQ(settings.accessKeyId, c.expected.accessKeyId) << c.name;
    EXPECT_EQ(settings.secretAccessKey, c.expected.secretAccessKey) << c.name;
  }
}

TEST(GatewaySettingsSource, ReadsTheFileNamedByTheEnvironment) {
  velvo_test::TempDir dir;
  const auto path = dir.path() / "gateway.json";
  velvo_test::writeFile(path, kFullFile);
  const GatewaySettings settings = loadGatewaySettings(
      lookupIn({{"VELVO_GATEWAY_CONFIG", velvo_test::utf8(path)}, {"VELVO_GATEWAY_REGION", "env-region"}}));
  EXPECT_EQ(settings.baseUrl, "http://file.test");
  EXPECT_EQ(settings.region, "env-region");
  EXPECT_EQ(settings.accessKeyId, "FILEID");
  EXPECT_EQ(settings.secretAccessKey, "FILESECRET");
}

TEST(GatewaySettingsSource, MissingOrUnreadableFileGivesNothing) {
  velvo_test::TempDir dir;
  for (const auto& path : {dir.path() / "absent.json", dir.path()}) {
    const GatewaySettings settings = loadGatewaySettings(
        lookupIn({{"VELVO_GATEWAY_CONFIG", velvo_test::utf8(path)}, {"VELVO_ACCESS_KEY_ID", "ENVID"}}));
    EXPECT_EQ(settings.accessKeyId, "ENVID") << path;
    EXPECT_EQ(settings.secretAccessKey, "") << path;
    EXPECT_EQ(settings.baseUrl, "") << path;
    EXPECT_EQ(settings.region, "cn-north-1") << path;
  }
}

}  // namespace
