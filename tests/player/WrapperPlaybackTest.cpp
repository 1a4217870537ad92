/*
 * Plays short generated tones through the public wrapper on the system's wave device and checks
 * what its calls answer, what the tick callable gets and what the notified window receives. The
 * fixture gives each test a fresh work directory and one wrapper. A tone has to be written into
 * the cache under its id and format before a play can find it. The alias a playing track holds
 * outlasts a wrapper that is destroyed without a stop, so tests that start a track successfully
 * use ids of their own.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <velvomusic/api/VelvoMusicWrapper.h>
#include <velvomusic/host/StringConvert.h>

#include "api/VelvoMusicWrapperImpl.h"
#include "platform/PlayablePath.h"
#include "support/Eventually.h"
#include "support/NotificationWindow.h"
#include "support/TempDir.h"
#include "support/WavWriter.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using velvo_test::Notified;
using velvo_test::NotificationWindow;
using velvo_test::TempDir;

// Returning false keeps the ticks coming. Passing a callable at all also matters: with one, a
// second play of the same id stops the track, without one it restarts it.
PlaybackTickCallback neverDone() {
  return [](std::int64_t) { return false; };
}

// A wrapper on a fresh work directory, with helpers that put generated
// tones into its cache.
class WrapperPlayback : public ::testing::Test {
 protected:
  void SetUp() override { useWorkDirectory(dir.text()); }
  void TearDown() override { VelvoMusicWrapper::Destroy(wrapper); }

  // Destroy runs first, and on the call from SetUp it gets the null that the member starts with.
  // The directory is set through a static call, as the cache path is read, so it holds for all
  // wrappers in the process and not just for the one created here.
  void useWorkDirectory(const std::string& directory) {
    VelvoMusicWrapper::Destroy(wrapper);
    VelvoMusicWrapper::setWorkDirectory(directory);
    wrapper = VelvoMusicWrapper::Create();
  }
  // Writes a tone of `seconds` as the cached track `id` in WAV format.
  void cache(std::int64_t id, double seconds = 1.0) {
    // ASSERT_TRUE returns from this helper only: after a failed write the test is marked as failed
    // but still runs on to its next step.
    ASSERT_TRUE(velvo_test::writeWavTone(velvo_test::fromUtf8(VelvoMusicWrapperImpl::cacheFilePath(id, "wav")), seconds));
  }

  TempDir dir;
  VelvoMusicWrapper* wrapper = nullptr;
};

TEST_F(WrapperPlayback, NotCachedLeavesTheCurrentPlaybackAlone) {
  cache(1);
  ASSERT_EQ(wrapper->playMusic(1, "wav", neverDone(), nullptr), PlayResult::Started);
  // This miss must not stop track 1 on its way to track 2: the file has to be looked for before
  // the open track is touched.
  EXPECT_EQ(wrapper->playMusic(2, "wav", neverDone(), nullptr), PlayResult::NotCached);
  // Track 1 is cached as wav only, so the same id asked for as mp3 is a miss, and it neither stops
  // nor restarts the track that plays.
  EXPECT_EQ(wrapper->playMusic(1, "mp3", nullptr), PlayResult::NotCached);
  EXPECT_GT(wrapper->musicLength(), 0) << "track 1 is still open";
  EXPECT_TRUE(wrapper->pauseMusic()) << "and still playing";
  EXPECT_TRUE(wrapper->stopMusic());
}

// With a tick callable the play call works as a toggle: the first call opens the track, the second
// closes it and answers Stopped, the third opens it afresh.
TEST_F(WrapperPlayback, SameIdWithATickCallableStartsStopsAndStartsAgain) {
  cache(3);
  EXPECT_EQ(wrapper->playMusic(3, "wav", neverDone(), nullptr), PlayResult::Started);
  EXPECT_EQ(wrapper->playMusic(3, "wav", neverDone(), nullptr), PlayResult::Stopped);
  EXPECT_EQ(wrapper->musicLength(), 0) << "stopped means closed";
  EXPECT_EQ(wrapper->playMusic(3, "wav", neverDone(), nullptr), PlayResult::Started);
  EXPECT_TRUE(wrapper->stopMusic());
}

TEST_F(WrapperPlayback, SameIdWithoutATickCallableRestarts) {
  cache(4);
  EXPECT_EQ(wrapper->playMusic(4, "wav", nullptr), PlayResult::Started);
  EXPECT_EQ(wrapper->playMusic(4, "wav", nullptr), PlayResult::Started);
  // An empty callable in the four-argument call counts as none, so this restarts the track like
  // the shorter call and does not toggle it.
  EXPECT_EQ(wrapper->playMusic(4, "wav", PlaybackTickCallback(), nullptr), PlayResult::Started);
  EXPECT_TRUE(wrapper->stopMusic());
}

TEST_F(WrapperPlayback, PauseAndResumeFollowTheState) {
  EXPECT_FALSE(wrapper->pauseMusic()) << "nothing plays";
  EXPECT_FALSE(wrapper->resumeMusic()) << "nothing paused";
  cache(5);
  ASSERT_EQ(wrapper->playMusic(5, "wav", nullptr), PlayResult::Started);
  EXPECT_FALSE(wrapper->resumeMusic()) << "playing, not paused";
  EXPECT_TRUE(wrapper->pauseMusic());
  EXPECT_FALSE(wrapper->pauseMusic()) << "a second pause in a row";
  EXPECT_TRUE(wrapper->resumeMusic());
  EXPECT_TRUE(wrapper->pauseMusic());
  EXPECT_TRUE(wrapper->stopMusic());
  // Stopping also ends the paused state: a resume after it finds nothing to go on with.
  EXPECT_FALSE(wrapper->resumeMusic());
}

TEST_F(WrapperPlayback, LengthAndPositionComeFromTheDeviceWhileOpen) {
  EXPECT_EQ(wrapper->musicLength(), 0);
  EXPECT_EQ(wrapper->musicPosition(), 0);
  // Long enough to be still playing at the pause under Wine, whose
  // waveaudio device plays about four times too fast on a silent sound
  // device.
  cache(6, 6.0);
  ASSERT_EQ(wrapper->playMusic(6, "wav", nullptr), PlayResult::Started);
  // Lengths are in milliseconds, so 6.0 seconds should read as 6000, with 20 ms of room either
  // way.
  EXPECT_NEAR(wrapper->musicLength(), 6000, 20);
  // The position moves on while it plays (waited for: a loaded machine
  // starts late).
  int first = 0;
  // The assignment inside the condition keeps the very reading that passed, so the next wait
  // compares against a position already known to be above zero.
  EXPECT_TRUE(velvo_test::eventually([&] { return (first = wrapper->musicPosition()) > 0; }));
  int second = 0;
  EXPECT_TRUE(velvo_test::eventually([&] { return (second = wrapper->musicPosition()) > first; }));
  ASSERT_TRUE(wrapper->pauseMusic());
  EXPECT_NEAR(wrapper->musicLength(), 6000, 20) << "paused still answers";
  // The track played on between the last reading and the pause, so the paused position may be past
  // `second` but not before it.
  EXPECT_GE(wrapper->musicPosition(), second);
  EXPECT_TRUE(wrapper->closeMusic());
  EXPECT_EQ(wrapper->musicLength(), 0);
  EXPECT_EQ(wrapper->musicPosition(), 0);
}

TEST_F(WrapperPlayback, StopAndCloseAreFalseWhenNothingIsOpen) {
  EXPECT_FALSE(wrapper->stopMusic());
  EXPECT_FALSE(wrapper->closeMusic());
  cache(7);
  ASSERT_EQ(wrapper->playMusic(7, "wav", nullptr), PlayResult::Started);
  EXPECT_TRUE(wrapper->closeMusic());
  EXPECT_FALSE(wrapper->stopMusic());
}

// At one tick a second, 3.3 seconds give about three; two to five are accepted to allow for a
// loaded machine. The tone lasts only one second, so the ticks are expected to go on after its end
// while the callable returns false.
TEST_F(WrapperPlayback, TicksArriveAboutOnceASecondWithTheTrackId) {
  cache(11, 1.0);
  // The callable runs on a thread other than the test's, so both vectors are touched only under
  // this mutex. It captures these locals by reference, so ticking has to be over before they go
  // out of scope.
  std::mutex guard;
  std::vector<Clock::time_point> ticks;
  std::vector<std::int64_t> ids;
  const auto host = std::this_thread::get_id();
  std::atomic<bool> onHostThread{false};
  const auto started = Clock::now();
  ASSERT_EQ(wrapper->playMusic(11, "wav",
                               [&](std::int64_t id) {
                                 if (std::this_thread::get_id() == host) onHostThread = true;
                                 std::lock_guard<std::mutex> lock(guard);
                                 ticks.push_back(Clock::now());
                                 ids.push_back(id);
                                 return false;
                               },
                               nullptr),
            PlayResult::Started);
  std::this_thread::sleep_for(3300ms);
  EXPECT_TRUE(wrapper->stopMusic());
  std::lock_guard<std::mutex> lock(guard);
  ASSERT_GE(ticks.size(), 2u);
  EXPECT_LE(ticks.size(), 5u);
  // Starting from the time taken just before the play puts the first tick under the same 500 to
  // 2000 ms limits as the gaps between later ones.
  auto previous = started;
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    EXPECT_GT(ticks[i] - previous, 500ms) << "tick " << i;
    EXPECT_LT(ticks[i] - previous, 2000ms) << "tick " << i;
    EXPECT_EQ(ids[i], 11) << "tick " << i;
    previous = ticks[i];
  }
  EXPECT_FALSE(onHostThread.load());
}

// Windows' waveaudio device opens its file through the ANSI code page: a
// path that the code page cannot spell is given by its short form, and
// where the volume keeps none the track does not play.
bool waveDeviceCanOpen(const std::string& path) { return velvo_platform::playablePath(path).has_value(); }

TEST_F(WrapperPlayback, PathsWithBlanksAndNonAsciiLettersPlay) {
  // The names are spelled as UTF-8 bytes, so they don't depend on the compiler's source encoding.
  // They get harder in turn: plain blanks, one umlaut, then a music note and a Chinese character
  // beside it.
  static const char* const kFolders[] = {"with some blanks", "M\xC3\xBCsik",
                                         "M\xC3\xBCsik \xE2\x99\xAA \xE6\xAD\x8C"};
  for (const char* folder : kFolders) {
    const std::filesystem::path work = dir.path() / std::filesystem::u8path(folder);
    useWorkDirectory(velvo_test::utf8(work));
    cache(12);
    const std::string path = VelvoMusicWrapperImpl::cacheFilePath(12, "wav");
    if (!waveDeviceCanOpen(path)) {
      // The file is in the cache, so the answer is Failed and not NotCached. The stop that follows
      // shows that a failed play leaves nothing open.
      EXPECT_EQ(wrapper->playMusic(12, "wav", neverDone(), nullptr), PlayResult::Failed)
          << folder << ": outside the ANSI code page";
      EXPECT_FALSE(wrapper->stopMusic()) << folder;
      continue;
    }
    EXPECT_EQ(wrapper->playMusic(12, "wav", neverDone(), nullptr), PlayResult::Started) << folder;
    EXPECT_NEAR(wrapper->musicLength(), 1000, 20) << folder;
    EXPECT_TRUE(wrapper->stopMusic()) << folder;
  }
}

// Both wrappers see the same cached file, since the work directory is shared. While the first one
// plays the track the second cannot open it; once the first has stopped, the same call succeeds.
TEST_F(WrapperPlayback, AliasHeldByAnotherWrapperGivesFailed) {
  cache(13);
  VelvoMusicWrapper* other = VelvoMusicWrapper::Create();
  ASSERT_EQ(wrapper->playMusic(13, "wav", nullptr), PlayResult::Started);
  EXPECT_EQ(other->playMusic(13, "wav", neverDone(), nullptr), PlayResult::Failed);
  EXPECT_FALSE(other->stopMusic()) << "the other wrapper holds nothing";
  EXPECT_TRUE(wrapper->stopMusic());
  EXPECT_EQ(other->playMusic(13, "wav", neverDone(), nullptr), PlayResult::Started);
  EXPECT_TRUE(other->stopMusic());
  // The fixture destroys only its own wrapper, so this one is released here, after its track was
  // stopped.
  VelvoMusicWrapper::Destroy(other);
}

// Changing the directory destroys the wrapper without a stop. The new wrapper then fails to open
// the same track, which shows that Destroy does not close the device. Track 14 is used nowhere
// else in these tests, so the alias left behind disturbs none of them.
TEST_F(WrapperPlayback, DestroyingAPlayingWrapperLeavesTheAliasTaken) {
  cache(14);
  ASSERT_EQ(wrapper->playMusic(14, "wav", neverDone(), nullptr), PlayResult::Started);
  useWorkDirectory(dir.text());
  EXPECT_EQ(wrapper->playMusic(14, "wav", nullptr), PlayResult::Failed);
}

TEST_F(WrapperPlayback, TheHostHearsWhenATrackEnds) {
  cache(15, 1.0);
  NotificationWindow window;
  ASSERT_EQ(wrapper->playMusic(15, "wav", neverDone(), window.handle()), PlayResult::Started);
  const auto entries = window.waitFor(1, 60s);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].window, window.handle());
  EXPECT_EQ(entries[0].status, Notified::Successful);
  // Reaching the end does not rewind or close the track: the position stays at the full length
  // until the stop.
  EXPECT_EQ(wrapper->musicPosition(), wrapper->musicLength()) << "at the end";
  EXPECT_TRUE(wrapper->stopMusic()) << "the device stays open after the end";
}

TEST_F(WrapperPlayback, PausedTrackResumesWhereItPausedAndNotifiesItsEnd) {
  // Four seconds leave time for the pause to arrive well before the end, even on a device that
  // plays too fast.
  cache(17, 4.0);
  NotificationWindow window;
  ASSERT_EQ(wrapper->playMusic(17, "wav", neverDone(), window.handle()), PlayResult::Started);
  ASSERT_TRUE(wrapper->pauseMusic());
  const int paused = wrapper->musicPosition();
  // The pause keeps the play's notification pending.
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(window.snapshot().empty()) << "a pause ends no notification";
  EXPECT_EQ(wrapper->musicPosition(), paused) << "a paused track keeps its place";

  ASSERT_TRUE(wrapper->resumeMusic());
  EXPECT_FALSE(wrapper->resumeMusic()) << "playing again, not paused";
  const auto entries = window.waitFor(1, 60s);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].status, Notified::Successful) << "the resumed track played to its end";
  EXPECT_EQ(wrapper->musicPosition(), wrapper->musicLength());
  // Recorded as playing, so the pause is sent; the device refuses it, as
  // nothing plays after the end.
  EXPECT_FALSE(wrapper->pauseMusic());
  EXPECT_FALSE(wrapper->pauseMusic()) << "paused now: nothing sent";
  EXPECT_TRUE(wrapper->stopMusic());
}

TEST_F(WrapperPlayback, StoppingBeforeTheEndAbortsTheNotification) {
  cache(16, 2.0);
  NotificationWindow window;
  // This call takes a window but no tick callable, so notifications work without one. The stop
  // comes at once, long before the two seconds are over, and the window must still hear once, with
  // Aborted.
  ASSERT_EQ(wrapper->playMusic(16, "wav", window.handle()), PlayResult::Started);
  EXPECT_TRUE(wrapper->stopMusic());
  const auto entries = window.waitFor(1, 60s);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].status, Notified::Aborted);
}

}  // namespace
