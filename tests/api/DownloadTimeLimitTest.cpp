// The time limit of a download's transfer, set by the host, against a local
// gateway whose file route waits 2 s before it answers (configured through
// configureGateway: the process has no VELVO_* variable).
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <velvomusic/api/ResultCodes.h>
#include <velvomusic/api/VelvoMusicWrapper.h>

#include "WrapperServiceSupport.h"
#include "support/GatewayTestSettings.h"
#include "support/MusicGatewayFixture.h"
#include "support/TempDir.h"

namespace {

using velvo_test::DownloadReports;
using velvo_test::MusicGatewayFixture;

// Restores the default limit however the test ends.
struct DefaultLimitAfterwards {
  ~DefaultLimitAfterwards() { VelvoMusicWrapper::setDownloadTimeLimit(0); }
};

TEST(DownloadTimeLimit, EndsASlowTransferAndZeroOrLessRestoresTheDefault) {
  const DefaultLimitAfterwards restore;
  MusicGatewayFixture gateway;
  gateway.setAnswer("/music/api/resMusic/download", 200,
                    R"({"code":200,"data":{"downloadUrl":")" + gateway.fileUrl("9.wav") + R"("}})");
  gateway.addFile("9.wav", "RIFF a slow track", std::chrono::milliseconds(2000));
  GatewayConfig config;
  config.baseUrl = gateway.baseUrl();
  config.serviceName = velvo_test::kTestServiceName;
  config.accessKeyId = velvo_test::kTestAccessKeyId;
  config.secretAccessKey = velvo_test::kTestSecretAccessKey;
  ASSERT_TRUE(VelvoMusicWrapper::configureGateway(config));
  velvo_test::TempDir work;
  VelvoMusicWrapper::setWorkDirectory(work.slashed());
  VelvoMusicWrapper* wrapper = VelvoMusicWrapper::Create();
  const std::filesystem::path cached = work.path() / "music" / "9.wav";

  const struct {
    int limit;
    bool success;
    int code;
  } cases[] = {
      {1, false, CURLE_OPERATION_TIMEDOUT},  // ends before the answer comes
      {10, true, velvomusic::codes::kDownloaded},
      {1, false, CURLE_OPERATION_TIMEDOUT},
      {0, true, velvomusic::codes::kDownloaded},  // the default, 100 s
      {1, false, CURLE_OPERATION_TIMEDOUT},
      {-5, true, velvomusic::codes::kDownloaded},
  };
  for (const auto& c : cases) {
    VelvoMusicWrapper::setDownloadTimeLimit(c.limit);
    DownloadReports reports;
    wrapper->downloadMusic("", 9, 0, "wav", "", reports.progress(), reports.complete());
    ASSERT_TRUE(reports.waitFor(1)) << c.limit;
    const auto outcome = reports.only();
    EXPECT_EQ(outcome.success, c.success) << c.limit;
    EXPECT_EQ(outcome.code, c.code) << c.limit;
    EXPECT_EQ(std::filesystem::exists(cached), c.success) << c.limit;
    EXPECT_FALSE(std::filesystem::exists(cached.string() + ".tempfile")) << c.limit;
  }
  VelvoMusicWrapper::Destroy(wrapper);
}

}  // namespace
