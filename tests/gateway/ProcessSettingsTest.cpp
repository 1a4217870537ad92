#include <gtest/gtest.h>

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
  std::vector<const GatewaySettings*> seen(8, nullptr);
  std::vector<std::thread> readers;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    readers.emplace_back([&seen, i] { seen[i] = &gatewaySettings(); });
  }
  for (auto& reader : readers) reader.join();
  for (const auto* settings : seen) EXPECT_EQ(settings, &gatewaySettings());

  const GatewaySettings& settings = gatewaySettings();
  EXPECT_EQ(settings.baseUrl, "http://127.0.0.1:8080");
  EXPECT_EQ(settings.region, "cn-north-1");
  EXPECT_EQ(settings.serviceName, "velvomusic01");
  EXPECT_EQ(settings.accessKeyId, "0123456789ABCDEF0123456789ABCDEF");
}

TEST(ProcessGatewaySettings, SignGatewayRequestUsesThem) {
  bool signedOk = false;
  const GatewaySignature signature =
      signGatewayRequest(gatewaySettings().baseUrl + "/api/v1/music/search", "{}\n", signedOk);
  ASSERT_TRUE(signedOk);
  EXPECT_NE(signature.authorization.find(
                "Credential=0123456789ABCDEF0123456789ABCDEF/"),
            std::string::npos);
  EXPECT_NE(signature.authorization.find("/cn-north-1/velvomusic01/nimbo2_request, "),
            std::string::npos);
}

}  // namespace
