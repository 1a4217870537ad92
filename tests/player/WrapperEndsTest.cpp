// What a wrapper leaves when it is destroyed: a track that still plays goes
// on to its end and then frees the device for the next wrapper; the host's
// callables (state, end, tick) may destroy their wrapper or call it from
// inside, and Destroy never waits for one that runs on another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <velvomusic/api/VelvoMusicWrapper.h>

#include "api/VelvoMusicWrapperImpl.h"
#include "support/Latch.h"
#include "support/NotificationWindow.h"
#include "support/TempDir.h"
#include "support/WavWriter.h"

namespace {

using namespace std::chrono_literals;
using velvo_test::Latch;
using velvo_test::Notified;
using velvo_test::NotificationWindow;
using velvo_test::TempDir;

// Bound that only a hang reaches.
constexpr int kHangMs = 60000;

PlaybackTickCallback neverDone() {
  return [](std::int64_t) { return false; };
}

class WrapperEnds : public ::testing::Test {
 protected:
  // Create and Destroy run first so that the folder exists when the tone is written into it. The
  // tone lasts 1 s: long enough to be still playing right after a Destroy, short enough that
  // waiting for its end costs little.
  void SetUp() override {
    VelvoMusicWrapper::setWorkDirectory(dir.text());
    // Creating a wrapper makes the music folder.
    VelvoMusicWrapper::Destroy(VelvoMusicWrapper::Create());
    ASSERT_TRUE(velvo_test::writeWavTone(
        velvo_test::fromUtf8(VelvoMusicWrapperImpl::cacheFilePath(1001, "wav")), 1.0));
  }
  // GoogleTest runs this even when an ASSERT has left the test body early, so a track still
  // playing then is waited for before dir is destroyed with the fixture.
  void TearDown() override { EXPECT_TRUE(VelvoMusicWrapper::waitUntilIdle(kHangMs)); }

  // A fresh wrapper plays the track (and stops it): what the device allows now.
  static PlayResult nextWrapperPlays() {
    // The result is kept before the probe stops and destroys its own wrapper, so a Started probe
    // does not leave its track playing. What stopMusic returns is ignored, because after a Failed
    // play there may be nothing to stop.
    VelvoMusicWrapper* next = VelvoMusicWrapper::Create();
    const PlayResult result = next->playMusic(1001, "wav", nullptr);
    next->stopMusic();
    VelvoMusicWrapper::Destroy(next);
    return result;
  }

  TempDir dir;
};

struct LeftCase {
  const char* name;
  // Brings the wrapper's track where the case leaves it before Destroy.
  std::function<void(VelvoMusicWrapper&, NotificationWindow&)> leave;
  // Whether the track still plays after Destroy (the next wrapper is
  // refused until its end).
  bool playsOn;
};

// An ASSERT inside one of these lambdas returns from the lambda only. The test records the failure
// and still goes on to destroy the wrapper.
const LeftCase kLeftCases[] = {
    {"playing", [](VelvoMusicWrapper&, NotificationWindow&) {}, true},
    {"looping",
     [](VelvoMusicWrapper& wrapper, NotificationWindow&) { wrapper.setMusicLoop(true); }, true},
    {"paused", [](VelvoMusicWrapper& wrapper, NotificationWindow&) { ASSERT_TRUE(wrapper.pauseMusic()); },
     false},
    {"stopped", [](VelvoMusicWrapper& wrapper, NotificationWindow&) { ASSERT_TRUE(wrapper.stopMusic()); },
     false},
    {"ended without stop",
     [](VelvoMusicWrapper&, NotificationWindow& window) {
       const auto heard = window.waitFor(1, std::chrono::milliseconds(kHangMs));
       ASSERT_EQ(heard.size(), 1u);
       EXPECT_EQ(heard[0].status, Notified::Successful);
     },
     false},
};

TEST_F(WrapperEnds, ATrackLeftByADestroyedWrapperFreesTheDeviceOnceItEnds) {
  for (const LeftCase& c : kLeftCases) {
    SCOPED_TRACE(c.name);
    // Declared inside the loop, so each case counts its own ends. The window stays alive until the
    // idle wait that closes the iteration, which matters because a track left playing still has
    // its handle.
    NotificationWindow window;
    VelvoMusicWrapper* wrapper = VelvoMusicWrapper::Create();
    ASSERT_EQ(wrapper->playMusic(1001, "wav", neverDone(), window.handle()), PlayResult::Started);
    c.leave(*wrapper, window);
    VelvoMusicWrapper::Destroy(wrapper);
    if (c.playsOn) {
      // This must run while the 1 s tone is still sounding, so it comes straight after Destroy,
      // with no wait between them.
      EXPECT_EQ(nextWrapperPlays(), PlayResult::Failed) << "the track still plays";
      // For the looping case this also checks that the loop does not survive Destroy: a track that
      // kept starting over would use up the 60000 ms and make the wait return false.
      EXPECT_TRUE(VelvoMusicWrapper::waitUntilIdle(kHangMs)) << "the track ends";
    }
    EXPECT_EQ(nextWrapperPlays(), PlayResult::Started);
    EXPECT_TRUE(VelvoMusicWrapper::waitUntilIdle(kHangMs));
  }
}

TEST_F(WrapperEnds, IdleWaitEndsTheDevicesThreadsAndALaterPlayIsStillHeard) {
  NotificationWindow window;
  VelvoMusicWrapper* wrapper = VelvoMusicWrapper::Create();
  ASSERT_EQ(wrapper->playMusic(1001, "wav", window.handle()), PlayResult::Started);
  ASSERT_EQ(window.waitFor(1, std::chrono::milliseconds(kHangMs)).size(), 1u);
  // The track has ended but its device is still open: nothing plays.
  EXPECT_TRUE(VelvoMusicWrapper::waitUntilIdle(kHangMs));
  ASSERT_EQ(wrapper->playMusic(1001, "wav", window.handle()), PlayResult::Started);
  // The window keeps what it heard before, so waiting for 2 means the first play's end plus the
  // new one, and heard[1] belongs to the second play.
  const auto heard = window.waitFor(2, std::chrono::milliseconds(kHangMs));
  // Destroyed ahead of the ASSERT, which would otherwise return from the test and leave the
  // wrapper undestroyed.
  VelvoMusicWrapper::Destroy(wrapper);
  ASSERT_EQ(heard.size(), 2u) << "the new play's end is heard";
  EXPECT_EQ(heard[1].status, Notified::Successful);
}

// Holds the wrapper for a callable that destroys it, once.
struct Owner {
  // Atomic because the callable may use it on a library thread while the test thread does too.
  std::atomic<VelvoMusicWrapper*> wrapper{nullptr};
  std::atomic<int> calls{0};
  void destroy() {
    // The exchange gives the pointer to one caller only. If the callable has already destroyed the
    // wrapper, the test's later destroy() gets null and does nothing.
    if (VelvoMusicWrapper* gone = wrapper.exchange(nullptr)) VelvoMusicWrapper::Destroy(gone);
  }
  // Every operation of the wrapper, from inside a callable.
  void callEverything() {
    // Only loaded, not taken: the wrapper stays with the Owner, and the test destroys it after the
    // callable has returned.
    VelvoMusicWrapper* self = wrapper.load();
    if (self == nullptr) return;
    self->musicLength();
    self->musicPosition();
    self->pauseMusic();
    self->resumeMusic();
    self->seekMusic(100);
    self->setMusicVolume(50);
    self->setTickInterval(500);
    EXPECT_FALSE(VelvoMusicWrapper::waitUntilIdle(1000)) << "never true on a library thread";
    self->localMusicPath(1001, "wav");
    self->stopMusic();
    self->playMusic(1001, "wav", nullptr);
    self->closeMusic();
  }
};

// Counts its own copies' end: the callable's last copy is gone once the
// count is 1.
struct ReleaseMark {
  explicit ReleaseMark(std::shared_ptr<std::atomic<int>> count) : released(std::move(count)) {}
  ReleaseMark(const ReleaseMark&) = delete;
  ~ReleaseMark() { ++*released; }
  // Shared with the test, so the count can still be read after the mark itself is gone, whichever
  // thread dropped the last copy.
  std::shared_ptr<std::atomic<int>> released;
};

enum class Callable { State, End, Tick };
enum class Inside { Destroys, CallsEverything };

struct CallbackCase {
  const char* name;
  Callable callable;
  Inside inside;
};

const CallbackCase kCallbackCases[] = {
    {"state destroys", Callable::State, Inside::Destroys},
    {"state calls", Callable::State, Inside::CallsEverything},
#if !defined(_WIN32)
    {"end destroys", Callable::End, Inside::Destroys},
    {"end calls", Callable::End, Inside::CallsEverything},
#endif
    {"tick destroys", Callable::Tick, Inside::Destroys},
    {"tick calls", Callable::Tick, Inside::CallsEverything},
};

TEST_F(WrapperEnds, ACallableMayDestroyOrCallItsWrapper) {
  for (const CallbackCase& c : kCallbackCases) {
    SCOPED_TRACE(c.name);
    auto owner = std::make_shared<Owner>();
    auto released = std::make_shared<std::atomic<int>>(0);
    auto mark = std::make_shared<ReleaseMark>(released);
    Latch done;
    std::function<void()> act = [owner, mark, &done, inside = c.inside] {
      // Only the first call acts: it sees 0 and goes on, the next sees 1 and returns. Without
      // this, the pause, resume and play made by callEverything would be reported to the state
      // callable and set it off again.
      if (owner->calls++ > 0) return;
      if (inside == Inside::Destroys) {
        owner->destroy();
      } else {
        owner->callEverything();
      }
      // In the Destroys cases the wrapper is already gone here, so this line relies on the
      // callable's captures staying alive until it returns.
      done.release();
    };
    owner->wrapper = VelvoMusicWrapper::Create();
    // Good only up to playMusic: once the track has started, the callable may destroy the wrapper
    // at any moment, so later steps go through owner.
    VelvoMusicWrapper* wrapper = owner->wrapper.load();
#if !defined(_WIN32)
    VelvoWindow window;
    if (c.callable == Callable::End) {
      window.onPlaybackEnd = [act](HWND, PlaybackNotifyStatus) { act(); };
    }
    HWND target = &window;
#else
    HWND target = nullptr;
#endif
    if (c.callable == Callable::State) {
      wrapper->setPlaybackStateCallback([act](PlaybackState, const std::string&) { act(); });
    }
    PlaybackTickCallback tick = neverDone();
    if (c.callable == Callable::Tick) {
      tick = [act](std::int64_t) {
        act();
        return false;
      };
    }
    // The test lets go of its own references, here and by moving tick into playMusic. Otherwise
    // the mark would live on in this scope and the count would stay at 0 instead of reaching 1.
    mark.reset();
    act = nullptr;
    ASSERT_EQ(wrapper->playMusic(1001, "wav", std::move(tick), target), PlayResult::Started);
#if !defined(_WIN32)
    window.onPlaybackEnd = nullptr;  // the library took its copy
#endif
    ASSERT_TRUE(done.wait(std::chrono::milliseconds(kHangMs)));
    // Destroys the wrapper in the CallsEverything cases and does nothing where the callable
    // already did.
    owner->destroy();
    EXPECT_TRUE(VelvoMusicWrapper::waitUntilIdle(kHangMs));
    EXPECT_EQ(released->load(), 1) << "the callable is let go of once";
    EXPECT_EQ(nextWrapperPlays(), PlayResult::Started);
  }
}

TEST_F(WrapperEnds, DestroyDoesNotWaitForACallableRunningElsewhere) {
  const Callable blocking[] = {Callable::State, Callable::Tick};
  for (Callable callable : blocking) {
    SCOPED_TRACE(callable == Callable::State ? "state" : "tick");
    auto entered = std::make_shared<Latch>();
    auto leave = std::make_shared<Latch>();
    auto returned = std::make_shared<std::atomic<bool>>(false);
    auto released = std::make_shared<std::atomic<int>>(0);
    auto mark = std::make_shared<ReleaseMark>(released);
    // Holds the library's thread inside the callable until the test releases leave. The wait is
    // bounded, so a failed test cannot block that thread forever.
    std::function<void()> block = [entered, leave, returned, mark] {
      entered->release();
      leave->wait(std::chrono::milliseconds(kHangMs));
      *returned = true;
    };
    VelvoMusicWrapper* wrapper = VelvoMusicWrapper::Create();
    PlaybackTickCallback tick = neverDone();
    if (callable == Callable::State) {
      wrapper->setPlaybackStateCallback([block](PlaybackState, const std::string&) { block(); });
    } else {
      tick = [block](std::int64_t) {
        block();
        return false;
      };
    }
    mark.reset();
    block = nullptr;
    ASSERT_EQ(wrapper->playMusic(1001, "wav", std::move(tick), nullptr), PlayResult::Started);
    // Destroy must meet a callable that is already running, so the test first waits until it has
    // been entered.
    ASSERT_TRUE(entered->wait(std::chrono::milliseconds(kHangMs)));
    VelvoMusicWrapper::Destroy(wrapper);
    // leave is not yet released, so a Destroy that waited for the callable would return only after
    // the callable's 60000 ms had run out, and returned would then be true.
    EXPECT_FALSE(returned->load()) << "Destroy returned while the callable still ran";
    EXPECT_EQ(released->load(), 0) << "not let go of while it runs";
    EXPECT_FALSE(VelvoMusicWrapper::waitUntilIdle(0)) << "its thread still runs";
    leave->release();
    // The idle wait comes before both checks because the callable finishes, and its last copy
    // goes, on another thread.
    EXPECT_TRUE(VelvoMusicWrapper::waitUntilIdle(kHangMs));
    EXPECT_TRUE(returned->load());
    EXPECT_EQ(released->load(), 1);
  }
}

}  // namespace
