// waitUntilIdle: true once every call of every wrapper has answered and the
// library's threads are gone; false while a call runs past the wait, and at
// once from inside a callable the library runs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include <velvomusic/api/VelvoMusicWrapper.h>

#include "platform/LibraryThreads.h"
#include "support/MusicGatewayFixture.h"
#include "support/ProgramGateway.h"
#include "support/TempDir.h"
#include "support/Waiter.h"

namespace {

using namespace std::chrono_literals;

const char kSearchPath[] = "/music/api/resMusic/searchMusic";
const char kAnswer[] = R"({"code":200,"data":{"total":1,"musics":[{"id":1}]}})";

velvo_test::MusicGatewayFixture* gateway = nullptr;
// Runs during static initialisation, because googletest needs its environments added before
// RUN_ALL_TESTS; googletest then owns the object and deletes it.
const bool registered = [] {
  ::testing::AddGlobalTestEnvironment(new velvo_test::ProgramGateway(&gateway));
  return true;
}();

class WaitUntilIdle : public ::testing::Test {
 protected:
  void SetUp() override {
    VelvoMusicWrapper::setWorkDirectory(work.slashed());
    wrapper = VelvoMusicWrapper::Create();
  }
  // The wait runs before the fixture's members are destroyed, so `work` outlives the calls a test
  // has started. The wrapper may be null here, when a test has already destroyed its own.
  void TearDown() override {
    VelvoMusicWrapper::Destroy(wrapper);
    EXPECT_TRUE(VelvoMusicWrapper::waitUntilIdle(20000));
  }
  void search(MusicListCallback callback) {
    MusicSearchParams params;
    params.page = 1;
    params.perpage = 1;
    params.phrase = "rain";
    wrapper->searchMusic(params, std::move(callback));
  }

  velvo_test::TempDir work;
  VelvoMusicWrapper* wrapper = nullptr;
};

TEST_F(WaitUntilIdle, ReturnsOnceEveryCallOfADestroyedWrapperAnswered) {
  // The 300 ms delay keeps answers pending while the loop ends and Destroy is called; with no
  // delay the check for fewer than 12 could fail.
  gateway->setAnswer(kSearchPath, {200, kAnswer, 300ms});
  std::atomic<int> answered{0};
  for (int i = 0; i < 12; ++i) {
    search([&answered](bool, int, int, const std::vector<MusicItem>&) { ++answered; });
  }
  VelvoMusicWrapper::Destroy(wrapper);
  // Keeps TearDown from destroying the same wrapper a second time.
  wrapper = nullptr;
  EXPECT_LT(answered.load(), 12) << "the calls were still in flight";
  EXPECT_TRUE(VelvoMusicWrapper::waitUntilIdle(20000));
  EXPECT_EQ(answered.load(), 12) << "idle before every callable had run";
  EXPECT_EQ(velvo_platform::libraryThreadCount(), 0);
}

TEST_F(WaitUntilIdle, FalseWhileACallRunsPastTheWait) {
  // The two waits ask for about 100 ms together. A wait that held on until the answer would take
  // about 1500 ms and break the 1000 ms bound below.
  gateway->setAnswer(kSearchPath, {200, kAnswer, 1500ms});
  velvo_test::Waiter answered;
  search([&answered](bool, int, int, const std::vector<MusicItem>&) { answered.arrive(); });
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(VelvoMusicWrapper::waitUntilIdle(0));
  EXPECT_FALSE(VelvoMusicWrapper::waitUntilIdle(100));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1000ms);
  // The callable holds a reference to the local `answered`, so the test must not return before it
  // has run.
  EXPECT_TRUE(answered.waitFor(1, 60s));
}

TEST_F(WaitUntilIdle, FalseAtOnceFromInsideACallable) {
  gateway->setAnswer(kSearchPath, {200, kAnswer, 0ms});
  // -1 stands until the callable has stored a result, so a callable that never stored one can't
  // pass for a false (0).
  std::atomic<int> inside{-1};
  std::atomic<long long> took{0};
  velvo_test::Waiter answered;
  search([&](bool, int, int, const std::vector<MusicItem>&) {
    const auto started = std::chrono::steady_clock::now();
    inside = VelvoMusicWrapper::waitUntilIdle(5000) ? 1 : 0;
    took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
               .count();
    // Comes last, so that both results are stored before the test thread wakes and reads them.
    answered.arrive();
  });
  ASSERT_TRUE(answered.waitFor(1, 60s));
  EXPECT_EQ(inside.load(), 0);
  // A wait that used up its 5000 ms would also return false; only the elapsed time tells that from
  // an immediate refusal.
  EXPECT_LT(took.load(), 1000) << "it waited for its own thread";
}

}  // namespace
