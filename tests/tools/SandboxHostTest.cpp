// A host's first calls through the exported interface, against the
// sandbox gateway, which refuses what the remote service refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <velvomusic/api/MusicSearchParams.h>
#include <velvomusic/api/VelvoMusicWrapper.h>

#include "SandboxFixture.h"
#include "support/GatewayTestSettings.h"
#include "support/TempDir.h"
#include "support/Waiter.h"

namespace {

struct SearchAnswer {
  bool success = false;
  int code = 0;
  int total = -1;
  std::size_t tracks = 0;
};

// A search record in which a host set only what the case names; the rest
// keeps the record's defaults.
TEST(SandboxHost, ASearchRecordLeftAtItsDefaultsIsServed) {
  velvo_test::RunningSandbox sandbox;
  GatewayConfig config;
  config.baseUrl = sandbox.baseUrl();
  config.region = velvo_test::kTestRegion;
  config.serviceName = velvo_test::kTestServiceName;
  config.accessKeyId = velvo_test::kTestAccessKeyId;
  config.secretAccessKey = velvo_test::kTestSecretAccessKey;
  ASSERT_TRUE(VelvoMusicWrapper::configureGateway(config));
  velvo_test::TempDir dir;
  VelvoMusicWrapper::setWorkDirectory(dir.text());
  VelvoMusicWrapper* wrapper = VelvoMusicWrapper::Create();

  const struct {
    const char* name;
    MusicSearchParams params;
  } cases[] = {
      {"nothing set", MusicSearchParams{}},
      {"a phrase alone", [] {
         MusicSearchParams params;
         params.phrase = "city";
         return params;
       }()},
  };
  for (const auto& c : cases) {
    SearchAnswer answer;
    velvo_test::Waiter waiter;
    wrapper->searchMusic(c.params, [&](bool success, int code, int total,
                                       const std::vector<MusicItem>& musics) {
      answer = {success, code, total, musics.size()};
      waiter.arrive();
    });
    ASSERT_TRUE(waiter.waitFor(1, std::chrono::seconds(60))) << c.name;
    EXPECT_TRUE(answer.success) << c.name << ": code " << answer.code;
    EXPECT_GT(answer.total, 0) << c.name;
    EXPECT_GT(answer.tracks, 0u) << c.name;
    EXPECT_LE(answer.tracks, 20u) << c.name;
  }
  VelvoMusicWrapper::Destroy(wrapper);
}

}  // namespace
