// Two processes downloading one track into one work directory. The test
// program runs itself as each downloading process (SharedCacheChild, which
// does nothing unless the parent's variables are set); the parent's local
// gateway hands each child the address of a file of its own, so the cache
// file shows whose transfer it holds.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <velvomusic/api/VelvoMusicWrapper.h>

#include "support/ChildProcess.h"
#include "support/GatewayTestSettings.h"
#include "support/MusicGatewayFixture.h"
#include "support/TempDir.h"
#include "support/Waiter.h"

namespace {

namespace fs = std::filesystem;

const char kDownloadPath[] = "/music/api/resMusic/download";
const std::int64_t kTrack = 7;
const char kFormat[] = "bin";
const char kWorkVariable[] = "VELVO_SHARED_CACHE_WORK";
const char kSideVariable[] = "VELVO_SHARED_CACHE_SIDE";

// The content each side is served: one byte repeated, of a length of its own.
std::string contentOf(char side) {
  return std::string(side == 'a' ? 3 * 1024 * 1024 : 2 * 1024 * 1024 + 4096, side);
}

// What a file holds: "whole-a", "whole-b", "absent", or "mixed" for
// anything else (a part of one, bytes of both). The file is opened once: a
// completion is reported after the guard of the path is let go, so the
// other process may remove or replace the file at any moment, and what
// was opened is read whole whatever happens to the path meanwhile.
std::string classify(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return "absent";
  const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  for (const char side : {'a', 'b'}) {
    if (content == contentOf(side)) return std::string("whole-") + side;
  }
  return "mixed";
}

// One downloading process: downloads the track with its side as userPin
// and prints "outcome <success> <code> <what the reported file held when
// the completion came>".
TEST(SharedCacheChild, DownloadOnce) {
  const char* work = std::getenv(kWorkVariable);
  const char* side = std::getenv(kSideVariable);
  if (work == nullptr || side == nullptr) GTEST_SKIP() << "run by SharedCache tests only";
  VelvoMusicWrapper::setWorkDirectory(work);
  VelvoMusicWrapper* wrapper = VelvoMusicWrapper::Create();
  std::mutex guard;
  std::string outcome;
  velvo_test::Waiter done;
  wrapper->downloadMusic(side, kTrack, 0, kFormat, "", DownloadProgressCallback(),
                         [&](std::int64_t, bool success, int code, const std::string& path) {
                           const std::string held = path.empty() ? "no-path" : classify(fs::u8path(path));
                           {
                             std::lock_guard<std::mutex> lock(guard);
                             outcome = "outcome " + std::to_string(success ? 1 : 0) + " " +
                                       std::to_string(code) + " " + held;
                           }
                           done.arrive();
                         });
  ASSERT_TRUE(done.waitFor(1, std::chrono::seconds(60)));
  std::lock_guard<std::mutex> lock(guard);
  std::printf("%s\n", outcome.c_str());
  std::fflush(stdout);
  VelvoMusicWrapper::Destroy(wrapper);
}

class SharedCache : public ::testing::Test {
 protected:
  void SetUp() override {
    // The download endpoint answers each side with its own file.
    gateway.setResponder(kDownloadPath, [this](const std::string& body) {
      const auto start = body.find("\"userPin\":\"") + 11;
      const std::string side = body.substr(start, body.find('"', start) - start);
      return velvo_test::MusicGatewayFixture::Answer{
          200, R"({"code":200,"data":{"downloadUrl":")" + gateway.fileUrl(side + ".bin") + R"("}})",
          std::chrono::milliseconds(0)};
    });
  }

  std::unique_ptr<velvo_test::ChildProcess> start(char side) {
    return std::make_unique<velvo_test::ChildProcess>(
        "/proc/self/exe", std::vector<std::string>{"--gtest_filter=SharedCacheChild.DownloadOnce"},
        std::map<std::string, std::string>{{kWorkVariable, work.text()},
                                           {kSideVariable, std::string(1, side)},
                                           {"VELVO_GATEWAY_URL", gateway.baseUrl()},
                                           {"VELVO_ACCESS_KEY_ID", velvo_test::kTestAccessKeyId},
                                           {"VELVO_SECRET_ACCESS_KEY", velvo_test::kTestSecretAccessKey},
                                           {"VELVO_GATEWAY_SERVICE", velvo_test::kTestServiceName},
                                           {"VELVO_GATEWAY_REGION", velvo_test::kTestRegion},
                                           {"VELVO_GATEWAY_CONFIG", ""}});
  }

  // The outcome line of a finished child, or its whole output.
  static std::string outcomeOf(velvo_test::ChildProcess& child) {
    const int exitCode = child.finish();
    const std::string& out = child.output();
    const auto at = out.find("outcome ");
    if (exitCode != 0 || at == std::string::npos) {
      return "exit " + std::to_string(exitCode) + ": " + out + child.errors();
    }
    return out.substr(at, out.find('\n', at) - at);
  }

  fs::path cacheFile() const { return work.path() / "music" / "7.bin"; }
  fs::path temporaryFile() const { return work.path() / "music" / "7.bin.tempfile"; }

  // Whether a transfer has made its temporary file within 30 s.
  bool transferStarted() const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(temporaryFile()) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return fs::exists(temporaryFile());
  }

  velvo_test::MusicGatewayFixture gateway;
  velvo_test::TempDir work;
};

// Both succeed, one after the other: each success names a whole file (or,
// should the other have started over in between, none), and the cache ends
// with one side's whole file and nothing beside it.
TEST_F(SharedCache, TwoProcessesDownloadingOneTrackLeaveOneWholeFile) {
  // Served after a pause, so that the two transfers overlap.
  gateway.addFile("a.bin", contentOf('a'), std::chrono::milliseconds(150));
  gateway.addFile("b.bin", contentOf('b'), std::chrono::milliseconds(150));
  for (int round = 0; round < 6; ++round) {
    auto a = start('a');
    auto b = start('b');
    const std::string outcomes[] = {outcomeOf(*a), outcomeOf(*b)};
    for (const std::string& outcome : outcomes) {
      const bool whole = outcome == "outcome 1 0 whole-a" || outcome == "outcome 1 0 whole-b" ||
                         outcome == "outcome 1 0 absent";
      EXPECT_TRUE(whole) << "round " << round << ": " << outcome;
    }
    const std::string held = classify(cacheFile());
    EXPECT_TRUE(held == "whole-a" || held == "whole-b") << "round " << round << ": " << held;
    EXPECT_FALSE(fs::exists(work.path() / "music" / "7.bin.tempfile")) << "round " << round;
    EXPECT_FALSE(fs::exists(work.path() / "music" / "7.bin.lock")) << "round " << round;
  }
}

// A process killed while it downloads lets go of the path: the one that
// waited for it goes on, replaces what the dead one left and succeeds.
TEST_F(SharedCache, AProcessKilledMidTransferLetsTheOtherFinish) {
  gateway.addFile("a.bin", contentOf('a'), std::chrono::milliseconds(60000));  // killed long before
  gateway.addFile("b.bin", contentOf('b'));
  auto a = start('a');
  ASSERT_TRUE(transferStarted()) << "the first download never started";
  auto b = start('b');
  // Until the first process dies, the second waits for the path.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(fs::exists(cacheFile()));
  a->signal(SIGKILL);
  a->finish();
  EXPECT_EQ(outcomeOf(*b), "outcome 1 0 whole-b");
  EXPECT_EQ(classify(cacheFile()), "whole-b");
  EXPECT_FALSE(fs::exists(temporaryFile()));
}

// What a process killed mid-transfer leaves, its temporary file and its
// lock file, is what clearing the cache recognises and removes.
TEST_F(SharedCache, ClearingRemovesWhatAKilledProcessLeft) {
  gateway.addFile("a.bin", contentOf('a'), std::chrono::milliseconds(60000));  // killed long before
  auto a = start('a');
  ASSERT_TRUE(transferStarted()) << "the download never started";
  a->signal(SIGKILL);
  a->finish();
  ASSERT_TRUE(fs::exists(work.path() / "music" / "7.bin.lock"));

  VelvoMusicWrapper::setWorkDirectory(work.text());
  VelvoMusicWrapper* wrapper = VelvoMusicWrapper::Create();
  EXPECT_EQ(VelvoMusicWrapper::clearCache(), 1);
  EXPECT_TRUE(fs::is_empty(work.path() / "music"));
  VelvoMusicWrapper::Destroy(wrapper);
}

}  // namespace
