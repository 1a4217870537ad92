#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <velvomusic/api/VelvoMusicWrapper.h>

#include "api/VelvoMusicWrapperImpl.h"
#include "platform/OutputVolume.h"
#include "support/Eventually.h"
#include "support/Mp3Tone.h"
#include "support/NotificationWindow.h"
#include "support/TempDir.h"
#include "support/WavWriter.h"

// Seek, volume, loop, state reports and the tick interval, on the
// system's playback device (Windows) or ours, through the wrapper as a
// host calls it.

// Found by GoogleTest's printer beside the enumeration, in the global namespace.
static void PrintTo(PlaybackState state, std::ostream* out) {
  static const char* const kNames[] = {"Playing", "Paused", "Stopped", "Completed", "Failed"};
  *out << kNames[static_cast<int>(state)];
}

namespace {

using namespace std::chrono_literals;
using velvo_test::eventually;
using velvo_test::Notified;
using velvo_test::NotificationWindow;

// What the state callable heard, and on which thread.
class StateLog {
 public:
  PlaybackStateCallback callback() {
    return [this](PlaybackState state, const std::string& error) {
      std::lock_guard<std::mutex> lock(guard);
      states.push_back(state);
      errors.push_back(error);
      threads.push_back(std::this_thread::get_id());
    };
  }
  std::vector<PlaybackState> heard() {
    std::lock_guard<std::mutex> lock(guard);
    return states;
  }
  std::vector<std::string> texts() {
    std::lock_guard<std::mutex> lock(guard);
    return errors;
  }
  bool anyOn(std::thread::id thread) {
    std::lock_guard<std::mutex> lock(guard);
    for (const auto& id : threads) {
      if (id == thread) return true;
    }
    return false;
  }
  bool waitFor(std::size_t count) {
    return eventually([&] { return heard().size() >= count; }, 60s);
  }

 private:
  std::mutex guard;
  std::vector<PlaybackState> states;
  std::vector<std::string> errors;
  std::vector<std::thread::id> threads;
};

// Track 1: a 1 s WAV, 2: a 3 s WAV, 3: the 2 s MP3, 4: a WAV under an
// extension no device takes.
class PlayerControls : public ::testing::Test {
 protected:
  void SetUp() override {
    velvo_platform::setOutputVolume(100);
    VelvoMusicWrapper::setWorkDirectory(dir.text());
    wrapper = VelvoMusicWrapper::Create();
    ASSERT_TRUE(velvo_test::writeWavTone(velvo_test::fromUtf8(VelvoMusicWrapperImpl::cacheFilePath(1, "wav")), 1.0));
    ASSERT_TRUE(velvo_test::writeWavTone(velvo_test::fromUtf8(VelvoMusicWrapperImpl::cacheFilePath(2, "wav")), 3.0));
    ASSERT_TRUE(velvo_test::copyMp3Tone(velvo_test::fromUtf8(VelvoMusicWrapperImpl::cacheFilePath(3, "mp3"))));
    ASSERT_TRUE(velvo_test::writeWavTone(velvo_test::fromUtf8(VelvoMusicWrapperImpl::cacheFilePath(4, "xyz")), 1.0));
    wrapper->setPlaybackStateCallback(states.callback());
  }
  void TearDown() override {
    wrapper->stopMusic();
    VelvoMusicWrapper::Destroy(wrapper);
    // Destroy does not wait for a state callable that runs: the log it
    // writes to must outlive every library thread.
    EXPECT_TRUE(VelvoMusicWrapper::waitUntilIdle(60000));
    velvo_platform::setOutputVolume(100);
  }

  velvo_test::TempDir dir;
  VelvoMusicWrapper* wrapper = nullptr;
  StateLog states;
};

TEST_F(PlayerControls, NothingOpenRefusesASeekAndKeepsTheSettings) {
  EXPECT_FALSE(wrapper->seekMusic(100));
  EXPECT_TRUE(wrapper->setMusicVolume(40)) << "kept for the next track";
  EXPECT_EQ(wrapper->musicVolume(), 40);
  EXPECT_EQ(velvo_platform::outputVolume(), 100) << "nothing is touched before a track opens";
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(states.heard().empty());
}

TEST_F(PlayerControls, ValuesOutOfRangeAreRefusedAndChangeNothing) {
  struct Case {
    int value;
    bool volumeTaken;
    bool intervalTaken;
  };
  const Case kCases[] = {{-1, false, false}, {0, true, false},    {50, true, false},  {99, true, false},
                         {100, true, true},  {101, false, true},  {1000, false, true}, {1001, false, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value);
    const int before = wrapper->musicVolume();
    EXPECT_EQ(wrapper->setMusicVolume(c.value), c.volumeTaken);
    EXPECT_EQ(wrapper->musicVolume(), c.volumeTaken ? c.value : before);
    EXPECT_EQ(wrapper->setTickInterval(c.value), c.intervalTaken);
  }
}

// A seek of a paused track stays paused at the place, clamped to the
// track; the position is the device's, so it is exact.
TEST_F(PlayerControls, APausedTrackSeeksToTheClampedPlaceAndStaysThere) {
  struct Case {
    const char* name;
    std::int64_t id;
    const char* format;
    int target;
    int expected;  // -1: the length
  };
  std::vector<Case> cases = {{"WAV inside", 2, "wav", 1200, 1200},
                             {"WAV before the start", 2, "wav", -500, 0},
                             {"WAV past the end", 2, "wav", 99999, -1},
                             {"MP3 to the start", 3, "mp3", 0, 0}};
#if !defined(_WIN32)
  // Wine's mpegvideo refuses a seek to a position (277).
  cases.push_back({"MP3 inside", 3, "mp3", 1500, 1500});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(wrapper->playMusic(c.id, c.format, nullptr), PlayResult::Started);
    ASSERT_TRUE(wrapper->pauseMusic());
    EXPECT_TRUE(wrapper->seekMusic(c.target));
    const int expected = c.expected < 0 ? wrapper->musicLength() : c.expected;
    EXPECT_NEAR(wrapper->musicPosition(), expected, 30);
    std::this_thread::sleep_for(200ms);
    EXPECT_NEAR(wrapper->musicPosition(), expected, 30) << "still paused";
    EXPECT_TRUE(wrapper->resumeMusic()) << "a paused track resumes after a seek";
    EXPECT_TRUE(wrapper->stopMusic());
  }
}

// However often a playing track is moved, its window hears one end, and
// the state callable Playing then Completed.
TEST_F(PlayerControls, SeeksWhilePlayingKeepOneEndReport) {
  NotificationWindow window;
  ASSERT_EQ(wrapper->playMusic(2, "wav", window.handle()), PlayResult::Started);
  EXPECT_TRUE(wrapper->seekMusic(2000));
  EXPECT_TRUE(wrapper->seekMusic(500));
  ASSERT_TRUE(wrapper->pauseMusic());
  EXPECT_TRUE(wrapper->seekMusic(2800));
  EXPECT_TRUE(wrapper->resumeMusic());
  EXPECT_TRUE(wrapper->seekMusic(2900));
  const auto heard = window.waitFor(1, 60s);
  std::this_thread::sleep_for(300ms);
  const auto all = window.snapshot();
  ASSERT_EQ(all.size(), 1u) << "one end for one play";
  EXPECT_EQ(all[0].status, Notified::Successful);
  ASSERT_TRUE(states.waitFor(4));
  EXPECT_EQ(states.heard(), (std::vector<PlaybackState>{PlaybackState::Playing, PlaybackState::Paused,
                                                         PlaybackState::Playing, PlaybackState::Completed}));
}

// Waits until the playing track's position falls well below the highest
// read since the call: it passed its end and started over.
bool startsOver(VelvoMusicWrapper& wrapper) {
  int highest = 0;
  return eventually([&] {
    const int now = wrapper.musicPosition();
    if (now > highest) highest = now;
    return now + 300 < highest;
  });
}

// A looping track starts again at each end without an end report; once
// looping is off it ends and reports once. Stopped while looping, the
// host hears the one Aborted.
TEST_F(PlayerControls, ALoopingTrackReportsNoEndUntilLoopingEnds) {
  NotificationWindow window;
  wrapper->setMusicLoop(true);
  ASSERT_EQ(wrapper->playMusic(1, "wav", window.handle()), PlayResult::Started);
  // The 1 s track passes its end twice.
  ASSERT_TRUE(startsOver(*wrapper)) << "the looping WAV never started over";
  ASSERT_TRUE(startsOver(*wrapper)) << "the looping WAV started over only once";
  EXPECT_TRUE(window.snapshot().empty());
  EXPECT_GT(wrapper->musicLength(), 0) << "still open";
  wrapper->setMusicLoop(false);
  ASSERT_EQ(window.waitFor(1, 60s).size(), 1u);
  EXPECT_EQ(window.snapshot()[0].status, Notified::Successful);
  ASSERT_TRUE(states.waitFor(2));
  EXPECT_EQ(states.heard(), (std::vector<PlaybackState>{PlaybackState::Playing, PlaybackState::Completed}));

  NotificationWindow second;
  wrapper->setMusicLoop(true);
  ASSERT_EQ(wrapper->playMusic(3, "mp3", second.handle()), PlayResult::Started);
  ASSERT_TRUE(startsOver(*wrapper)) << "the looping MP3 never started over";
  EXPECT_TRUE(second.snapshot().empty()) << "the 2 s MP3 looped once";
  EXPECT_TRUE(wrapper->stopMusic());
  ASSERT_EQ(second.waitFor(1, 60s).size(), 1u);
  std::this_thread::sleep_for(200ms);
  ASSERT_EQ(second.snapshot().size(), 1u);
  EXPECT_EQ(second.snapshot()[0].status, Notified::Aborted);
}

// Loop turned on and off again while a track plays replaces its play
// command twice; the plays replaced end unheard, so the host's window hears
// the one end of its playMusic: Successful, when the track ends.
TEST_F(PlayerControls, LoopToggledWhileATrackPlaysLeavesOneEndReport) {
  struct Case {
    const char* name;
    std::int64_t id;
    const char* format;
    bool pausedForTheFirst;  // loop turned on while paused, off after resume
  };
  const Case kCases[] = {{"MP3", 3, "mp3", false},
                         {"WAV", 2, "wav", false},
                         {"MP3, loop on while paused", 3, "mp3", true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    wrapper->setMusicLoop(false);
    NotificationWindow window;
    ASSERT_EQ(wrapper->playMusic(c.id, c.format, window.handle()), PlayResult::Started);
    if (c.pausedForTheFirst) {
      ASSERT_TRUE(wrapper->pauseMusic());
    }
    wrapper->setMusicLoop(true);
    if (c.pausedForTheFirst) {
      ASSERT_TRUE(wrapper->resumeMusic());
    }
    wrapper->setMusicLoop(false);
    // Ends arrive in the order of their play commands: a replaced play's
    // would come before the track's own.
    const auto heard = window.waitFor(1, 60s);
    ASSERT_FALSE(heard.empty()) << "the track never ended";
    EXPECT_EQ(heard[0].status, Notified::Successful) << "a replaced play's end reached the host";
    EXPECT_TRUE(wrapper->stopMusic());
    EXPECT_EQ(window.snapshot().size(), 1u) << "one end for one play";
  }
}

// The state callable hears each change once, on a thread of the library,
// with the device's text for a failure, also when the host gives no window.
TEST_F(PlayerControls, StateChangesAreReportedOnceEachOnALibraryThread) {
  EXPECT_EQ(wrapper->playMusic(4, "xyz", nullptr), PlayResult::Failed);
  ASSERT_EQ(wrapper->playMusic(1, "wav", nullptr), PlayResult::Started);
  ASSERT_TRUE(wrapper->pauseMusic());
  EXPECT_FALSE(wrapper->pauseMusic());
  ASSERT_TRUE(wrapper->resumeMusic());
  ASSERT_TRUE(wrapper->stopMusic());
  EXPECT_FALSE(wrapper->stopMusic());
  ASSERT_EQ(wrapper->playMusic(2, "wav", nullptr), PlayResult::Started);
  ASSERT_EQ(wrapper->playMusic(1, "wav", nullptr), PlayResult::Started) << "replaces track 2";
  ASSERT_TRUE(states.waitFor(8));
  ASSERT_TRUE(eventually([&] { return states.heard().size() >= 9; }, 60s)) << "track 1's end";
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(states.heard(),
            (std::vector<PlaybackState>{PlaybackState::Failed, PlaybackState::Playing, PlaybackState::Paused,
                                        PlaybackState::Playing, PlaybackState::Stopped, PlaybackState::Playing,
                                        PlaybackState::Stopped, PlaybackState::Playing, PlaybackState::Completed}));
  ASSERT_FALSE(states.texts().empty());
  EXPECT_FALSE(states.texts()[0].empty()) << "the device's text for the failure";
  for (std::size_t i = 1; i < states.texts().size(); ++i) EXPECT_TRUE(states.texts()[i].empty());
  EXPECT_FALSE(states.anyOn(std::this_thread::get_id()));
}

// WAV's device has no volume: the process's output takes it, and goes back
// to full once a track takes the volume itself.
TEST_F(PlayerControls, AWavSetsTheProcessOutputAndAnMp3ItsOwnVolume) {
#if defined(_WIN32)
  GTEST_SKIP() << "Wine's silent sound device has no wave output whose volume could be set "
                  "(waveOutSetVolume answers 5, waveOutOpen 2)";
#endif
  ASSERT_EQ(wrapper->playMusic(1, "wav", nullptr), PlayResult::Started);
  EXPECT_TRUE(wrapper->setMusicVolume(50));
  EXPECT_EQ(velvo_platform::outputVolume(), 50);
  ASSERT_EQ(wrapper->playMusic(3, "mp3", nullptr), PlayResult::Started);
  EXPECT_EQ(velvo_platform::outputVolume(), 100) << "the MP3 took 50 itself";
  EXPECT_TRUE(wrapper->setMusicVolume(0));
  EXPECT_EQ(velvo_platform::outputVolume(), 100);
  EXPECT_EQ(wrapper->musicVolume(), 0);
  ASSERT_EQ(wrapper->playMusic(2, "wav", nullptr), PlayResult::Started);
  EXPECT_EQ(velvo_platform::outputVolume(), 0) << "the volume holds for the next track";
}

// A WAV at 50 moved the process's output; a next track at 100 puts it back
// to full, whether that track has a volume of its own or not.
TEST_F(PlayerControls, TheNextTrackAtFullVolumeFindsTheProcessOutputAtFull) {
#if defined(_WIN32)
  GTEST_SKIP() << "Wine's silent sound device has no wave output whose volume could be set "
                  "(waveOutSetVolume answers 5, waveOutOpen 2)";
#endif
  struct Case {
    const char* name;
    std::int64_t id;
    const char* format;
  };
  const Case kCases[] = {{"a WAV next", 1, "wav"}, {"an MP3 next", 3, "mp3"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(wrapper->playMusic(2, "wav", nullptr), PlayResult::Started);
    ASSERT_TRUE(wrapper->setMusicVolume(50));
    ASSERT_EQ(velvo_platform::outputVolume(), 50);
    ASSERT_TRUE(wrapper->stopMusic());
    EXPECT_TRUE(wrapper->setMusicVolume(100));
    ASSERT_EQ(wrapper->playMusic(c.id, c.format, nullptr), PlayResult::Started);
    EXPECT_EQ(velvo_platform::outputVolume(), 100) << "the next track plays at the WAV's 50";
    EXPECT_TRUE(wrapper->stopMusic());
  }
}

TEST_F(PlayerControls, AnMp3TakesItsVolumeBeforeAndDuringPlay) {
  EXPECT_TRUE(wrapper->setMusicVolume(30));
  ASSERT_EQ(wrapper->playMusic(3, "mp3", nullptr), PlayResult::Started);
  EXPECT_TRUE(wrapper->setMusicVolume(70));
  EXPECT_TRUE(wrapper->setMusicVolume(0));
  EXPECT_EQ(wrapper->musicVolume(), 0);
  EXPECT_EQ(velvo_platform::outputVolume(), 100) << "the process output is left alone";
}

#if !defined(_WIN32)
// Our device with a sink that fails while playing (no such sink can be
// chosen for the system's device): Failed with a text, the window's one
// Failure, and a loop that does not start the failed track again.
TEST_F(PlayerControls, AFailureWhilePlayingIsReportedOnce) {
  const char* before = std::getenv("VELVO_AUDIO_SINK");
  const std::string kept = before != nullptr ? before : "";
  ASSERT_EQ(setenv("VELVO_AUDIO_SINK", "filesink location=/dev/full buffer-mode=unbuffered", 1), 0);
  NotificationWindow window;
  wrapper->setMusicLoop(true);
  const PlayResult result = wrapper->playMusic(1, "wav", window.handle());
  if (before != nullptr) setenv("VELVO_AUDIO_SINK", kept.c_str(), 1); else unsetenv("VELVO_AUDIO_SINK");
  ASSERT_EQ(result, PlayResult::Started);
  ASSERT_EQ(window.waitFor(1, 60s).size(), 1u);
  EXPECT_EQ(window.snapshot()[0].status, Notified::Failure);
  ASSERT_TRUE(states.waitFor(2));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(states.heard(), (std::vector<PlaybackState>{PlaybackState::Playing, PlaybackState::Failed}));
  EXPECT_FALSE(states.texts().back().empty());
  EXPECT_EQ(window.snapshot().size(), 1u);
}
#endif

TEST_F(PlayerControls, AShorterTickIntervalTicksMoreOften) {
  std::mutex guard;
  int ticks = 0;
  ASSERT_TRUE(wrapper->setTickInterval(100));
  ASSERT_EQ(wrapper->playMusic(2, "wav",
                               [&](std::int64_t) {
                                 std::lock_guard<std::mutex> lock(guard);
                                 ++ticks;
                                 return false;
                               },
                               nullptr),
            PlayResult::Started);
  std::this_thread::sleep_for(1050ms);
  EXPECT_TRUE(wrapper->stopMusic());
  std::lock_guard<std::mutex> lock(guard);
  // Ten at 100 ms; at the default interval there would be one.
  EXPECT_GE(ticks, 4);
  EXPECT_LE(ticks, 11);
}

}  // namespace
