#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <velvomusic/api/VelvoMusicWrapper.h>

#include "support/Environment.h"

// Runs with the settings file gateway-info-settings.json named by
// VELVO_GATEWAY_CONFIG and the access key id overridden by the environment,
// both set by the test registration.
namespace {

constexpr char kSecret[] = "FEDCBA9876543210FEDCBA9876543210";

TEST(GatewayInfo, ShowsTheSettingsInEffectWithoutTheSecret) {
  const GatewayInfo info = VelvoMusicWrapper::gatewayInfo();
  EXPECT_EQ(info.baseUrl, "http://127.0.0.1:9090");  // trailing "/" removed
  EXPECT_EQ(info.region, "cn-north-1");               // the default
  EXPECT_EQ(info.serviceName, "velvomusic01");
  EXPECT_EQ(info.accessKeyId, "0123456789ABCDEF0123456789ABCDEF");  // environment over file
  EXPECT_TRUE(info.secretSet);
  for (const std::string& field : {info.baseUrl, info.region, info.serviceName, info.accessKeyId}) {
    EXPECT_EQ(field.find(kSecret), std::string::npos) << field;
  }
}

TEST(GatewayInfo, SaysWhenNoSecretIsSet) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A fresh process, where the settings have not been read yet.
  EXPECT_EXIT(
      {
        velvo_test::setEnvironment("VELVO_GATEWAY_CONFIG", "/nonexistent/velvo-gateway.json");
        const GatewayInfo info = VelvoMusicWrapper::gatewayInfo();
        std::exit(!info.secretSet && info.baseUrl.empty() &&
                          info.accessKeyId == "0123456789ABCDEF0123456789ABCDEF"
                      ? 0
                      : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
