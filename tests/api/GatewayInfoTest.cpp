/*
 * Checks what gatewayInfo() tells a host about the gateway settings in effect: each value, the
 * source it came from, and why a settings file gave nothing, with the secret shown only as set or
 * not. The first and last tests ask in the test's own process, the last after configureGateway has
 * replaced the settings. The two between need other settings from the first read on, so each asks
 * in a child process, which sends its verdict back as its exit code.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <velvomusic/api/VelvoMusicWrapper.h>

#include "support/Environment.h"
#include "support/TempDir.h"
#include "support/LibraryIdleAtExit.h"

// Runs with the settings file gateway-info-settings.json named by
// VELVO_GATEWAY_CONFIG and the access key id overridden by the environment,
// both set by the test registration (every other VELVO_* variable empty).
namespace {

// The leak check searches for exactly this text, so it can catch a leak only while the settings
// file holds the same secret.
constexpr char kSecret[] = "FEDCBA9876543210FEDCBA9876543210";

TEST(GatewayInfo, ShowsTheSettingsInEffectWithoutTheSecret) {
  const GatewayInfo info = VelvoMusicWrapper::gatewayInfo();
  EXPECT_EQ(info.baseUrl, "http://127.0.0.1:9090");  // trailing "/" removed
  EXPECT_EQ(info.region, "cn-north-1");               // the default
  EXPECT_EQ(info.serviceName, "velvomusic01");
  EXPECT_EQ(info.accessKeyId, "0123456789ABCDEF0123456789ABCDEF");  // environment over file
  EXPECT_TRUE(info.secretSet);
  for (const std::string& field : {info.baseUrl, info.region, info.serviceName, info.accessKeyId,
                                   info.settingsFile, info.settingsFileError}) {
    EXPECT_EQ(field.find(kSecret), std::string::npos) << field;
  }
  // Sources are kept per setting, not per file: here the access key id comes from the environment
  // while the secret it is used with comes from the file.
  EXPECT_EQ(info.baseUrlSource, GatewaySource::File);
  EXPECT_EQ(info.regionSource, GatewaySource::Default);
  EXPECT_EQ(info.serviceNameSource, GatewaySource::File);
  EXPECT_EQ(info.accessKeyIdSource, GatewaySource::Environment);
  EXPECT_EQ(info.secretSource, GatewaySource::File);
  EXPECT_NE(info.settingsFile.find("gateway-info-settings.json"), std::string::npos);
  EXPECT_EQ(info.settingsFileError, "");
}

TEST(GatewayInfo, SaysWhenNoSecretIsSet) {
  // The threadsafe style starts the test program anew for the child instead of only forking, so
  // nothing read earlier in this process carries over. The environment does, which is why the
  // access key id is still there without a file.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A fresh process, where the settings have not been read yet.
  EXPECT_EXIT(
      {
        velvo_test::setEnvironment("VELVO_GATEWAY_CONFIG", "/nonexistent/velvo-gateway.json");
        const GatewayInfo info = VelvoMusicWrapper::gatewayInfo();
        std::exit(!info.secretSet && info.baseUrl.empty() &&
                          info.secretSource == GatewaySource::Unset &&
                          info.baseUrlSource == GatewaySource::Unset &&
                          info.accessKeyId == "0123456789ABCDEF0123456789ABCDEF" &&
                          info.settingsFileError == "no such file"
                      ? 0
                      : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A file the library cannot use is named with its reason, and gives nothing.
TEST(GatewayInfo, ReportsASettingsFileThatCannotBeUsed) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  velvo_test::TempDir dir;
  const auto file = dir.path() / "settings.json";
  // The member name acessKeyId is misspelt on purpose. One unknown member refuses the whole file,
  // so the valid baseUrl and secret beside it must not be taken either.
  velvo_test::writeFile(file, std::string(R"({"baseUrl":"http://127.0.0.1:9090","secretAccessKey":")") +
                                  kSecret + R"(","acessKeyId":"X"})");
  const std::string path = velvo_test::utf8(file);
  // The child runs the body again from its start, so it writes the file itself before reading it.
  // Comparing the whole error text also shows that it does not quote the secret.
  EXPECT_EXIT(
      {
        velvo_test::setEnvironment("VELVO_GATEWAY_CONFIG", path);
        const GatewayInfo info = VelvoMusicWrapper::gatewayInfo();
        std::exit(info.settingsFile == path &&
                          info.settingsFileError == "unknown member \"acessKeyId\"" &&
                          !info.secretSet && info.baseUrl.empty()
                      ? 0
                      : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The host's settings win over both sources; the file is still reported.
TEST(GatewayInfo, SaysTheHostGaveTheSettings) {
  // In a shared process this has to run after the first test, which expects the File and
  // Environment sources that configureGateway replaces. The region is left out, so it still
  // reports Default.
  GatewayConfig config;
  config.baseUrl = "https://gateway.example";
  config.serviceName = "hostmusic001";
  config.accessKeyId = "HOSTHOSTHOSTHOSTHOSTHOSTHOSTHOST";
  config.secretAccessKey = "SECRETSECRETSECRETSECRETSECRET00";
  ASSERT_TRUE(VelvoMusicWrapper::configureGateway(config));
  const GatewayInfo info = VelvoMusicWrapper::gatewayInfo();
  EXPECT_EQ(info.baseUrl, config.baseUrl);
  EXPECT_EQ(info.region, "cn-north-1");
  EXPECT_EQ(info.serviceName, config.serviceName);
  EXPECT_EQ(info.accessKeyId, config.accessKeyId);
  EXPECT_TRUE(info.secretSet);
  EXPECT_EQ(info.baseUrlSource, GatewaySource::Host);
  EXPECT_EQ(info.regionSource, GatewaySource::Default);
  EXPECT_EQ(info.serviceNameSource, GatewaySource::Host);
  EXPECT_EQ(info.accessKeyIdSource, GatewaySource::Host);
  EXPECT_EQ(info.secretSource, GatewaySource::Host);
  EXPECT_NE(info.settingsFile.find("gateway-info-settings.json"), std::string::npos);
}

}  // namespace
