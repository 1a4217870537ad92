#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/MciCommand.h"
#include "player/MusicPlayer.h"
#include "support/TempDir.h"
#include "support/WavWriter.h"

namespace {

using namespace std::chrono_literals;
using velvo_test::TempDir;

// The system's playback device, with a record of every command sent and
// an optional failure for commands that start with a given text.
class RecordingDevice {
 public:
  PlaybackCommandSender sender() {
    return [this](const std::wstring& command, wchar_t* reply, unsigned int length, HWND window) {
      {
        std::lock_guard<std::mutex> lock(guard);
        sent.push_back(command);
      }
      if (!failing.empty() && command.compare(0, failing.size(), failing) == 0) return 277u;
      return velvo_platform::sendPlaybackCommand(command.c_str(), reply, length, window);
    };
  }
  std::vector<std::wstring> commands() {
    std::lock_guard<std::mutex> lock(guard);
    return sent;
  }

  std::wstring failing;

 private:
  std::mutex guard;
  std::vector<std::wstring> sent;
};

class MusicPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tone = (dir.path() / "tone.wav").string();
    ASSERT_TRUE(velvo_test::writeWavTone(tone, 1.0));
  }

  TempDir dir;
  std::string tone;
  RecordingDevice device;
};

std::wstring wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

TEST_F(MusicPlayerTest, StopWhenIdleSendsNothing) {
  MusicPlayer player(device.sender());
  EXPECT_FALSE(player.stop());
  EXPECT_TRUE(device.commands().empty());
}

TEST_F(MusicPlayerTest, IdZeroWithNothingCurrentIsStoppedAndOpensNothing) {
  MusicPlayer player(device.sender());
  EXPECT_EQ(player.play(0, tone, nullptr, nullptr), PlayResult::Stopped);
  EXPECT_TRUE(device.commands().empty());
}

TEST_F(MusicPlayerTest, SendsTheCommandTable) {
  MusicPlayer player(device.sender());
  ASSERT_EQ(player.play(4, tone, nullptr, nullptr), PlayResult::Started);
  EXPECT_EQ(player.state(), PlayerState::Playing);
  EXPECT_EQ(player.currentTrack(), 0) << "without a tick callable no track is current";
  EXPECT_TRUE(player.stop());
  EXPECT_EQ(player.state(), PlayerState::Idle);
  const std::vector<std::wstring> expected = {
      L"open \"" + wide(tone) + L"\" alias MusicInput",
      L"play MusicInput notify",
      L"close MusicInput",
  };
  EXPECT_EQ(device.commands(), expected);
}

TEST_F(MusicPlayerTest, PathWithAQuotationMarkIsRefusedUnsent) {
  const std::string quoted = (dir.path() / "say \"hi\".wav").string();
  ASSERT_TRUE(velvo_test::writeWavTone(quoted, 1.0));
  MusicPlayer player(device.sender());
  EXPECT_EQ(player.play(3, quoted, [](std::int64_t) { return false; }, nullptr),
            PlayResult::Failed);
  EXPECT_TRUE(device.commands().empty());
  EXPECT_EQ(player.state(), PlayerState::Idle);
  EXPECT_EQ(player.currentTrack(), 0);
}

TEST_F(MusicPlayerTest, FailedPlayAfterOpenClosesTheDeviceAgain) {
  device.failing = L"play ";
  {
    MusicPlayer player(device.sender());
    EXPECT_EQ(player.play(5, tone, [](std::int64_t) { return false; }, nullptr),
              PlayResult::Failed);
    EXPECT_EQ(player.state(), PlayerState::Idle);
    EXPECT_EQ(player.currentTrack(), 0);
    const auto sent = device.commands();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[2], L"close MusicInput");
  }
  MusicPlayer next;
  EXPECT_EQ(next.play(5, tone, nullptr, nullptr), PlayResult::Started) << "the alias is free";
  EXPECT_TRUE(next.stop());
}

TEST_F(MusicPlayerTest, FailedOpenLeavesPlayerIdle) {
  MusicPlayer player(device.sender());
  EXPECT_EQ(player.play(6, (dir.path() / "missing.wav").string(),
                        [](std::int64_t) { return false; }, nullptr),
            PlayResult::Failed);
  EXPECT_EQ(player.state(), PlayerState::Idle);
  EXPECT_EQ(player.currentTrack(), 0);
  EXPECT_EQ(device.commands().size(), 1u) << "nothing after the failed open";
  EXPECT_FALSE(player.stop());
}

TEST_F(MusicPlayerTest, TickReturningTrueOnItsThirdCallIsCalledExactlyThreeTimes) {
  MusicPlayer player(device.sender());
  std::atomic<int> calls{0};
  std::atomic<std::int64_t> seenId{0};
  const auto host = std::this_thread::get_id();
  std::atomic<bool> onHostThread{false};
  ASSERT_EQ(player.play(9, tone,
                        [&](std::int64_t id) {
                          seenId = id;
                          if (std::this_thread::get_id() == host) onHostThread = true;
                          return ++calls == 3;
                        },
                        nullptr),
            PlayResult::Started);
  std::this_thread::sleep_for(4500ms);
  EXPECT_EQ(calls.load(), 3);
  EXPECT_EQ(seenId.load(), 9);
  EXPECT_FALSE(onHostThread.load());
  EXPECT_EQ(player.currentTrack(), 0);
  EXPECT_EQ(player.state(), PlayerState::Playing) << "the track plays on";
  EXPECT_TRUE(player.stop()) << "and stop still closes the device";
}

TEST_F(MusicPlayerTest, StopWhileTheTickCallableRunsWaitsWithoutDeadlock) {
  MusicPlayer player(device.sender());
  std::atomic<int> calls{0};
  std::atomic<bool> inside{false};
  std::atomic<bool> finished{false};
  ASSERT_EQ(player.play(2, tone,
                        [&](std::int64_t) {
                          ++calls;
                          inside = true;
                          std::this_thread::sleep_for(300ms);
                          finished = true;
                          return false;
                        },
                        nullptr),
            PlayResult::Started);
  while (!inside) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(player.stop());
  EXPECT_TRUE(finished.load()) << "stop returned while the tick callable still ran";
  std::this_thread::sleep_for(1200ms);
  EXPECT_EQ(calls.load(), 1);
}

TEST_F(MusicPlayerTest, DestroyedRightAfterItsTickAskedToEnd) {
  auto player = std::make_unique<MusicPlayer>(device.sender());
  auto called = std::make_shared<std::atomic<bool>>(false);
  ASSERT_EQ(player->play(8, tone,
                         [called](std::int64_t) {
                           *called = true;
                           return true;
                         },
                         nullptr),
            PlayResult::Started);
  while (!*called) std::this_thread::sleep_for(1ms);
  player.reset();
  std::this_thread::sleep_for(100ms);
  // The device stays open: the destructor sends nothing.
  EXPECT_NE(velvo_platform::sendPlaybackCommand(
                (L"open \"" + wide(tone) + L"\" alias MusicInput").c_str(), nullptr, 0, nullptr),
            0u);
}

}  // namespace
