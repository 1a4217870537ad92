/*
 * Drives `MusicPlayer` against the platform's playback device through a sender that records each
 * command and can refuse chosen ones itself. The tests compare the recorded text with the results,
 * state and current track the player reports, then turn to the tick callable: its thread, its end,
 * and a stop or destruction close to a run. The device alias `MusicInput` is the state they share,
 * since a player can open it only while it is free. A test that starts a track therefore closes it
 * again, or waits until the library has done so.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/MciCommand.h"
#include "player/LingeringTrack.h"
#include "player/MusicPlayer.h"
#include "support/Eventually.h"
#include "support/Mp3Tone.h"
#include "support/TempDir.h"
#include "support/WavWriter.h"

namespace {

using namespace std::chrono_literals;
using velvo_test::TempDir;

// The system's playback device, with a record of every command sent and
// a failure (MCIERR_NONAPPLICABLE_FUNCTION) for commands that start with
// one of the texts in `failing`, and a success, unsent, for those that
// start with one in `accepting`.
class RecordingDevice {
 public:
  // The returned callable keeps a pointer to this object, so the device must outlive each player
  // made with it; tests declare the player after the device. Every return must have one type for
  // the lambda's type to be deduced, hence the `u` on both literals.
  PlaybackCommandSender sender() {
    return [this](const std::wstring& command, wchar_t* reply, unsigned int length, HWND window) {
      {
        // Recorded before any answer is chosen, so refused commands show up too. The lock ends
        // before the command is sent: a slow device does not hold up `commands()`.
        std::lock_guard<std::mutex> lock(guard);
        sent.push_back(command);
      }
      // Refusal is looked up first, so a command that matches both lists fails. Neither list is
      // read under the lock: change them only while no command is being sent. An empty prefix
      // would match every command.
      for (const std::wstring& prefix : failing) {
        if (command.compare(0, prefix.size(), prefix) == 0) return 302u;
      }
      for (const std::wstring& prefix : accepting) {
        if (command.compare(0, prefix.size(), prefix) == 0) return 0u;
      }
      return velvo_platform::sendPlaybackCommand(command.c_str(), reply, length, window);
    };
  }
  // Hands out a copy, so a test can walk through it while further commands are recorded.
  std::vector<std::wstring> commands() {
    std::lock_guard<std::mutex> lock(guard);
    return sent;
  }

  std::vector<std::wstring> failing;
  std::vector<std::wstring> accepting;

 private:
  std::mutex guard;
  std::vector<std::wstring> sent;
};

class MusicPlayerTest : public ::testing::Test {
 protected:
  // A tone of 1.0 s, which is where the expected length of about 1000 ms comes from. A failed
  // assertion here keeps the test body from running.
  void SetUp() override {
    tone = velvo_test::utf8(dir.path() / "tone.wav");
    ASSERT_TRUE(velvo_test::writeWavTone(velvo_test::fromUtf8(tone), 1.0));
  }

  TempDir dir;
  std::string tone;
  RecordingDevice device;
};

// Widens byte by byte, which is right for ASCII paths only: an "é", two bytes in UTF-8, would
// become two wide characters and not match the command sent.
std::wstring wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

TEST_F(MusicPlayerTest, StopWhenIdleSendsNothing) {
  MusicPlayer player(device.sender());
  EXPECT_FALSE(player.stop());
  EXPECT_TRUE(device.commands().empty());
}

// The tone exists and could be opened, so the empty record shows that the id alone decides.
TEST_F(MusicPlayerTest, IdZeroWithNothingCurrentIsStoppedAndOpensNothing) {
  MusicPlayer player(device.sender());
  EXPECT_EQ(player.play(0, tone, nullptr, nullptr), PlayResult::Stopped);
  EXPECT_TRUE(device.commands().empty());
}

TEST_F(MusicPlayerTest, SendsTheCommandTable) {
  MusicPlayer player(device.sender());
  EXPECT_EQ(player.length(), 0);
  EXPECT_EQ(player.position(), 0);
  EXPECT_FALSE(player.pause());
  EXPECT_FALSE(player.resume());
  EXPECT_TRUE(device.commands().empty()) << "idle: nothing is sent";
  ASSERT_EQ(player.play(4, tone, nullptr, nullptr), PlayResult::Started);
  EXPECT_EQ(player.state(), PlayerState::Playing);
  EXPECT_EQ(player.currentTrack(), 0) << "without a tick callable no track is current";
  EXPECT_FALSE(player.resume()) << "playing, not paused";
  EXPECT_NEAR(player.length(), 1000, 20);
  EXPECT_TRUE(player.pause());
  EXPECT_EQ(player.state(), PlayerState::Paused);
  EXPECT_FALSE(player.pause()) << "paused already";
  EXPECT_GE(player.position(), 0);
  EXPECT_TRUE(player.resume());
  EXPECT_EQ(player.state(), PlayerState::Playing);
  EXPECT_TRUE(player.stop());
  EXPECT_EQ(player.state(), PlayerState::Idle);
  // The whole record is compared, in order, so an extra command fails as well. The `resume` while
  // playing and the second `pause` left no entry.
  const std::vector<std::wstring> expected = {
      L"open \"" + wide(tone) + L"\" alias MusicInput",
      L"play MusicInput notify",
      L"status MusicInput length",
      L"pause MusicInput",
      L"status MusicInput position",
      L"resume MusicInput",
      L"close MusicInput",
  };
  EXPECT_EQ(device.commands(), expected);
}

// The device's volume runs from 0 to 1000: each percent the host gives is
// sent as ten times as much, before play (with the open) and during it.
TEST_F(MusicPlayerTest, VolumeReachesAnMp3InPermille) {
  const std::string mp3 = velvo_test::utf8(dir.path() / "tone.mp3");
  ASSERT_TRUE(velvo_test::copyMp3Tone(velvo_test::fromUtf8(mp3)));
  MusicPlayer player(device.sender());
  // Nothing is open yet: the value is kept, and its 500 comes first in the list below, sent by
  // `play`.
  ASSERT_TRUE(player.setVolume(50));
  ASSERT_EQ(player.play(3, mp3, nullptr, nullptr), PlayResult::Started);
  EXPECT_TRUE(player.setVolume(7));
  EXPECT_TRUE(player.setVolume(0));
  EXPECT_TRUE(player.setVolume(100));
  EXPECT_TRUE(player.stop());
  std::vector<std::wstring> volumes;
  for (const std::wstring& command : device.commands()) {
    // With 0 as the last position to search from, `rfind` can match only at the start of the
    // command.
    if (command.rfind(L"setaudio ", 0) == 0) volumes.push_back(command);
  }
  EXPECT_EQ(volumes, (std::vector<std::wstring>{
                         L"setaudio MusicInput volume to 500", L"setaudio MusicInput volume to 70",
                         L"setaudio MusicInput volume to 0", L"setaudio MusicInput volume to 1000"}));
}

// Pause and resume differ: a refused pause still changes the state, a refused resume leaves it.
TEST_F(MusicPlayerTest, RefusedPauseIsRecordedAndRefusedQueriesReadZero) {
  device.failing = {L"pause ", L"status "};
  MusicPlayer player(device.sender());
  ASSERT_EQ(player.play(4, tone, nullptr, nullptr), PlayResult::Started);
  EXPECT_EQ(player.length(), 0);
  EXPECT_EQ(player.position(), 0);
  EXPECT_FALSE(player.pause());
  EXPECT_EQ(player.state(), PlayerState::Paused) << "recorded whatever the device answers";
  device.failing.clear();
  EXPECT_TRUE(player.stop());
}

TEST_F(MusicPlayerTest, PathWithAQuotationMarkIsRefusedUnsent) {
  const std::string quoted = velvo_test::utf8(dir.path() / "say \"hi\".wav");
  const bool written = velvo_test::writeWavTone(velvo_test::fromUtf8(quoted), 1.0);
#if defined(_WIN32)
  EXPECT_FALSE(written) << "Windows file names cannot hold a quotation mark";
#else
  ASSERT_TRUE(written);
#endif
  MusicPlayer player(device.sender());
  // A tick callable is passed because without one the current track is 0 even after a successful
  // start, and the check below would show nothing.
  EXPECT_EQ(player.play(3, quoted, [](std::int64_t) { return false; }, nullptr),
            PlayResult::Failed);
  // Where the file could not be written an open would fail too; only the empty record tells a
  // refusal of the path from a failed open.
  EXPECT_TRUE(device.commands().empty());
  EXPECT_EQ(player.state(), PlayerState::Idle);
  EXPECT_EQ(player.currentTrack(), 0);
}

TEST_F(MusicPlayerTest, FailedPlayAfterOpenClosesTheDeviceAgain) {
  device.failing = {L"play "};
  {
    MusicPlayer player(device.sender());
    EXPECT_EQ(player.play(5, tone, [](std::int64_t) { return false; }, nullptr),
              PlayResult::Failed);
    EXPECT_EQ(player.state(), PlayerState::Idle);
    EXPECT_EQ(player.currentTrack(), 0);
    const auto sent = device.commands();
    // Open, the refused play, then close.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[2], L"close MusicInput");
  }
  // Built without the recording sender, whose `failing` list still refuses `play`.
  MusicPlayer next;
  EXPECT_EQ(next.play(5, tone, nullptr, nullptr), PlayResult::Started) << "the alias is free";
  EXPECT_TRUE(next.stop());
}

TEST_F(MusicPlayerTest, ResumeIsRecordedOnlyWhenTheDeviceAcceptsIt) {
  struct Case {
    const char* what;
    std::vector<std::wstring> failing;
    bool resumed;
  } const cases[] = {
      {"resume accepted", {}, true},
      {"resume refused", {L"resume "}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingDevice recording;
    MusicPlayer player(recording.sender());
    ASSERT_EQ(player.play(3, tone, nullptr, nullptr), PlayResult::Started);
    ASSERT_TRUE(player.pause());
    recording.failing = c.failing;
    // Marks where the record stands, so that only what `resume` itself sends is compared.
    const std::size_t before = recording.commands().size();
    EXPECT_EQ(player.resume(), c.resumed);
    EXPECT_EQ(player.state(), c.resumed ? PlayerState::Playing : PlayerState::Paused);
    const auto sent = recording.commands();
    EXPECT_EQ(std::vector<std::wstring>(sent.begin() + static_cast<std::ptrdiff_t>(before), sent.end()),
              std::vector<std::wstring>{L"resume MusicInput"})
        << "no other command stands in for a refused resume";
    recording.failing.clear();
    EXPECT_TRUE(player.stop());
  }
}

// Here the device itself refuses the open. Nothing was opened, so no close follows, unlike after a
// failed play.
TEST_F(MusicPlayerTest, FailedOpenLeavesPlayerIdle) {
  MusicPlayer player(device.sender());
  EXPECT_EQ(player.play(6, velvo_test::utf8(dir.path() / "missing.wav"),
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
                          // Counts 1 and 2 return false and keep the ticks coming; 3 returns true
                          // and ends them.
                          return ++calls == 3;
                        },
                        nullptr),
            PlayResult::Started);
  ASSERT_TRUE(velvo_test::eventually([&] { return calls.load() >= 3; })) << calls.load() << " ticks";
  std::this_thread::sleep_for(1500ms);  // past the time of a next tick
  EXPECT_EQ(calls.load(), 3);
  EXPECT_EQ(seenId.load(), 9);
  EXPECT_FALSE(onHostThread.load());
  // The end of the ticks clears the current track but leaves the state alone, so `stop` still has
  // a device to close.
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
                          // Long enough that `stop`, called within about 5 ms of the entry, meets
                          // the callable still running; `finished` is then true only if `stop`
                          // waited.
                          std::this_thread::sleep_for(300ms);
                          finished = true;
                          return false;
                        },
                        nullptr),
            PlayResult::Started);
  while (!inside) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(player.stop());
  EXPECT_TRUE(finished.load()) << "stop returned while the tick callable still ran";
  // Longer than the one second between ticks, so a tick that survived the stop would be counted.
  std::this_thread::sleep_for(1200ms);
  EXPECT_EQ(calls.load(), 1);
}

TEST_F(MusicPlayerTest, DestroyedRightAfterItsTickAskedToEnd) {
  auto player = std::make_unique<MusicPlayer>(device.sender());
  // Shared with the callable by value, so the flag lives as long as either side needs it, even if
  // the player goes first.
  auto called = std::make_shared<std::atomic<bool>>(false);
  ASSERT_EQ(player->play(8, tone,
                         [called](std::int64_t) {
                           *called = true;
                           return true;
                         },
                         nullptr),
            PlayResult::Started);
  while (!*called) std::this_thread::sleep_for(1ms);
  // The flag is set before the callable returns, so the player may be destroyed while that run is
  // still finishing. No `stop` comes first.
  player.reset();
  // The track plays on to its end, after which the library closes the
  // device: the alias is free again.
  ASSERT_TRUE(velvo_player::lingering::waitUntilNone(std::chrono::steady_clock::now() + 60s));
  // Sent straight to the device, without a player: the open succeeds only if the alias is free.
  EXPECT_EQ(velvo_platform::sendPlaybackCommand(
                (L"open \"" + wide(tone) + L"\" alias MusicInput").c_str(), nullptr, 0, nullptr),
            0u);
  // Closed again, or the alias would stay taken for whatever opens it next.
  EXPECT_EQ(velvo_platform::sendPlaybackCommand(L"close MusicInput", nullptr, 0, nullptr), 0u);
}

}  // namespace
