#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include <velvomusic/api/VelvoMusicWrapper.h>

#include "api/VelvoMusicWrapperImpl.h"
#include "support/TempDir.h"
#include "support/WavWriter.h"

namespace {

using namespace std::chrono_literals;

// What pause and resume do to the device, seen through the position the
// host reads: a pause that sent another command would let it run on.
class PausedPosition : public ::testing::Test {
 protected:
  void SetUp() override {
    VelvoMusicWrapper::setWorkDirectory(dir.path().string());
    wrapper = VelvoMusicWrapper::Create();
    ASSERT_TRUE(velvo_test::writeWavTone(VelvoMusicWrapperImpl::cacheFilePath(21, "wav"), 3.0));
  }
  void TearDown() override { VelvoMusicWrapper::Destroy(wrapper); }

  velvo_test::TempDir dir;
  VelvoMusicWrapper* wrapper = nullptr;
};

TEST_F(PausedPosition, StandsStillWhilePausedAndMovesOnAfterResume) {
  ASSERT_EQ(wrapper->playMusic(21, "wav", nullptr), PlayResult::Started);
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(wrapper->pauseMusic());
  const int paused = wrapper->musicPosition();
  EXPECT_GT(paused, 0);
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(wrapper->musicPosition(), paused) << "the position must not move while paused";

  ASSERT_TRUE(wrapper->resumeMusic());
  std::this_thread::sleep_for(400ms);
  const int resumed = wrapper->musicPosition();
  EXPECT_GT(resumed, paused + 200) << "playing again after resume";
  EXPECT_TRUE(wrapper->stopMusic());
}

}  // namespace
