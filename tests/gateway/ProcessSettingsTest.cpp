/*
 * Checks the settings that a whole process shares: threads that ask at the same moment must get
 * one object, a request must be signed with its values, and a set given by the host must take its
 * place. Callers hold snapshots through shared pointers to const, so replacing the set swaps the
 * object in effect and leaves older snapshots readable and unchanged. Nothing here puts the
 * environment's set back in effect after the swap.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gateway/GatewaySettings.h"
#include "gateway/SignGatewayRequest.h"

// Runs with VELVO_* variables set by the test registration, and a settings
// file that does not exist.
namespace {

using namespace nimbo_signer;

TEST(ProcessGatewaySettings, ReadOnceFromTheEnvironment) {
  std::vector<std::shared_ptr<const GatewaySettings>> seen(8);
  std::vector<std::thread> readers;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // The index is captured by value because the loop goes on changing it. Each thread writes only
    // its own element of a vector sized beforehand, so the writes need no lock.
    readers.emplace_back([&seen, i] { seen[i] = gatewaySettings(); });
  }
  for (auto& reader : readers) reader.join();
  for (const auto& settings : seen) EXPECT_EQ(settings.get(), gatewaySettings().get());

  const GatewaySettings& settings = *gatewaySettings();
  EXPECT_EQ(settings.baseUrl, "http://127.0.0.1:8080");
  EXPECT_EQ(settings.region, "cn-north-1");
  EXPECT_EQ(settings.serviceName, "velvomusic01");
  EXPECT_EQ(settings.accessKeyId, "0123456789ABCDEF0123456789ABCDEF");
}

TEST(ProcessGatewaySettings, SignGatewayRequestUsesThem) {
  bool signedOk = false;
  const GatewaySignature signature =
      signGatewayRequest(gatewaySettings()->baseUrl + "/api/v1/music/search", "{}\n", signedOk);
  ASSERT_TRUE(signedOk);
  EXPECT_NE(signature.authorization.find(
                "Credential=0123456789ABCDEF0123456789ABCDEF/"),
            std::string::npos);
  EXPECT_NE(signature.authorization.find("/cn-north-1/velvomusic01/nimbo2_request, "),
            std::string::npos);
}

// Last in this program: it replaces the settings of the environment.
TEST(ProcessGatewaySettings, RenewingLeavesTheSettingsHeldByEarlierRequests) {
  const std::shared_ptr<const GatewaySettingsInEffect> before = gatewaySettingsInEffect();
  GatewaySettings host;
  host.baseUrl = "https://gw.example:8443";
  host.serviceName = "hostmusic001";
  host.accessKeyId = "HOSTKEY";
  host.secretAccessKey = "HOSTSECRET";
  GatewaySettings refused = host;
  refused.secretAccessKey.clear();
  EXPECT_TRUE(configureGatewaySettings(refused).has_value());
  // Shared pointers compare by address, so this shows that the refused set, which lacks only its
  // secret key, did not even cause an equal copy to be put in place.
  EXPECT_EQ(gatewaySettingsInEffect(), before);

  ASSERT_FALSE(configureGatewaySettings(host).has_value());
  const std::shared_ptr<const GatewaySettingsInEffect> after = gatewaySettingsInEffect();
  EXPECT_EQ(after->settings.baseUrl, "https://gw.example:8443");
  // The host's set was given no region here, so the value is reported as the default, not as the
  // host's.
  EXPECT_EQ(after->settings.region, "cn-north-1");
  EXPECT_EQ(after->sources.region, GatewaySource::Default);
  EXPECT_EQ(after->sources.secretAccessKey, GatewaySource::Host);
  EXPECT_EQ(after->hostFile, "");
  // The environment's set, with its file's state, is still there to report.
  EXPECT_EQ(environmentSettings()->settingsFile, "/nonexistent/velvo-gateway.json");
  EXPECT_EQ(environmentSettings()->settingsFileError, "no such file");
  EXPECT_EQ(environmentSettings(), before);
  // What an earlier request holds is still the environment's, whole.
  EXPECT_EQ(before->settings.accessKeyId, "0123456789ABCDEF0123456789ABCDEF");
  EXPECT_EQ(before->settings.secretAccessKey, "FEDCBA9876543210FEDCBA9876543210");
  EXPECT_EQ(before->sources.secretAccessKey, GatewaySource::Environment);
}

}  // namespace
