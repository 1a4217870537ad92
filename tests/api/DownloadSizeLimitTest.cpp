// The size limit of a download, set by the host, against a local gateway
// whose file route announces its length and a raw peer that sends chunks
// without end (configured through configureGateway: the process has no
// VELVO_* variable).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include <velvomusic/api/ResultCodes.h>
#include <velvomusic/api/VelvoMusicWrapper.h>

#include "WrapperServiceSupport.h"
#include "support/FaultyHttpPeer.h"
#include "support/GatewayTestSettings.h"
#include "support/MusicGatewayFixture.h"
#include "support/TempDir.h"

namespace {

using velvo_test::DownloadReports;
using velvo_test::MusicGatewayFixture;

// Restores the default limits however the test ends.
struct DefaultLimitsAfterwards {
  ~DefaultLimitsAfterwards() {
    VelvoMusicWrapper::setDownloadSizeLimit(0);
    VelvoMusicWrapper::setDownloadTimeLimit(0);
  }
};

TEST(DownloadSizeLimit, StopsALargerDownloadAndZeroOrLessRestoresTheDefault) {
  const DefaultLimitsAfterwards restore;
  VelvoMusicWrapper::setDownloadTimeLimit(30);  // an endless answer would run into it, with another code
  const std::string track(96 * 1024, 't');  // served with its length
  velvo_test::FaultyHttpPeer endless([](const velvo_test::PeerRequest&) {
    return velvo_test::PeerReply{velvo_test::PeerFault::EndlessChunks, 200, std::string(16 * 1024, 'e')};
  });
  MusicGatewayFixture gateway;
  gateway.addFile("9.wav", track);
  gateway.setResponder("/music/api/resMusic/download",
                       [known = gateway.fileUrl("9.wav"), unbounded = endless.url("/8.wav")](const std::string& body) {
                         const std::string& url =
                             body.find("\"resourceId\":\"8\"") != std::string::npos ? unbounded : known;
                         return MusicGatewayFixture::Answer{
                             200, R"({"code":200,"data":{"downloadUrl":")" + url + R"("}})", {}};
                       });
  GatewayConfig config;
  config.baseUrl = gateway.baseUrl();
  config.serviceName = velvo_test::kTestServiceName;
  config.accessKeyId = velvo_test::kTestAccessKeyId;
  config.secretAccessKey = velvo_test::kTestSecretAccessKey;
  ASSERT_TRUE(VelvoMusicWrapper::configureGateway(config));
  velvo_test::TempDir work;
  VelvoMusicWrapper::setWorkDirectory(work.slashed());
  VelvoMusicWrapper* wrapper = VelvoMusicWrapper::Create();
  const std::filesystem::path music = work.path() / "music";

  const struct {
    const char* name;
    std::int64_t limit;
    std::int64_t id;  // 9: the announced length; 8: endless chunks
    bool success;
    int code;
  } cases[] = {
      {"announced past the limit", 64 * 1024, 9, false, velvomusic::codes::kDownloadTooLarge},
      {"within the limit", 96 * 1024, 9, true, velvomusic::codes::kDownloaded},
      {"endless", 64 * 1024, 8, false, velvomusic::codes::kDownloadTooLarge},
      {"the default again", 0, 9, true, velvomusic::codes::kDownloaded},
      {"endless, a larger limit", 1024 * 1024, 8, false, velvomusic::codes::kDownloadTooLarge},
      {"below 0: the default", -5, 9, true, velvomusic::codes::kDownloaded},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VelvoMusicWrapper::setDownloadSizeLimit(c.limit);
    const std::string name = std::to_string(c.id) + ".wav";
    velvo_test::writeFile(music / name, "an earlier copy");
    DownloadReports reports;
    wrapper->downloadMusic("", c.id, 0, "wav", "", reports.progress(), reports.complete());
    ASSERT_TRUE(reports.waitFor(1, std::chrono::seconds(60)));
    const auto outcome = reports.only();
    EXPECT_EQ(outcome.success, c.success);
    EXPECT_EQ(outcome.code, c.code);
    EXPECT_EQ(outcome.path, velvo_test::utf8(music / name));
    // A failed download leaves no copy, as any failed download.
    EXPECT_EQ(std::filesystem::exists(music / name), c.success);
    if (c.success) {
      EXPECT_TRUE(velvo_test::readFile(music / name) == track);
    }
    EXPECT_FALSE(std::filesystem::exists(music / (name + ".tempfile")));
  }
  VelvoMusicWrapper::Destroy(wrapper);
}

}  // namespace
