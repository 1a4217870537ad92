// The state reporter's holds: reports made while an operation holds them
// reach the callable only once the last hold has ended, in order, so a
// callable that destroys the player never does so under that operation.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "player/StateReporter.h"
#include "support/Waiter.h"

namespace {

using namespace std::chrono_literals;
using velvo_player::StateReporter;

// What the callable saw, and whether any call came while a hold lived.
struct Seen {
  std::mutex guard;  // guards states; the reporter's thread and the test
  std::vector<PlaybackState> states;
  std::atomic<int> holdsAlive{0};
  std::atomic<bool> calledUnderAHold{false};
  velvo_test::Waiter calls;

  PlaybackStateCallback callable() {
    return [this](PlaybackState state, const std::string&) {
      if (holdsAlive.load() != 0) calledUnderAHold = true;
      {
        std::lock_guard<std::mutex> lock(guard);
        states.push_back(state);
      }
      calls.arrive();
    };
  }
  std::vector<PlaybackState> all() {
    std::lock_guard<std::mutex> lock(guard);
    return states;
  }
};

TEST(StateReporter, ReportsWaitForTheLastHoldToEnd) {
  Seen seen;
  StateReporter reporter;
  reporter.setCallback(seen.callable());
  auto outer = std::make_unique<StateReporter::Hold>(reporter);
  auto inner = std::make_unique<StateReporter::Hold>(reporter);
  seen.holdsAlive = 2;
  reporter.report(PlaybackState::Playing);
  reporter.report(PlaybackState::Paused);
  // A while for a call that must not come; it cannot make a sound
  // reporter fail, only a faulty one pass unseen.
  EXPECT_FALSE(seen.calls.waitFor(1, 200ms));
  seen.holdsAlive = 1;  // counted down before the hold ends, never after
  inner.reset();
  EXPECT_FALSE(seen.calls.waitFor(1, 100ms));
  seen.holdsAlive = 0;
  outer.reset();
  ASSERT_TRUE(seen.calls.waitFor(2));
  EXPECT_FALSE(seen.calledUnderAHold.load()) << "a report reached the callable under a hold";
  EXPECT_EQ(seen.all(), (std::vector<PlaybackState>{PlaybackState::Playing, PlaybackState::Paused}));
}

// An operation called from inside the callable holds the reports on the
// reporting thread itself: its own report follows once the callable
// returns, with no wait for itself.
TEST(StateReporter, AHoldInsideTheCallableDelaysOnlyWhatItReports) {
  velvo_test::Waiter calls;
  std::mutex guard;
  std::vector<PlaybackState> states;
  StateReporter reporter;
  reporter.setCallback([&](PlaybackState state, const std::string&) {
    {
      std::lock_guard<std::mutex> lock(guard);
      states.push_back(state);
    }
    if (state == PlaybackState::Playing) {
      const StateReporter::Hold held(reporter);
      reporter.report(PlaybackState::Stopped);
    }
    calls.arrive();
  });
  reporter.report(PlaybackState::Playing);
  ASSERT_TRUE(calls.waitFor(2));
  std::lock_guard<std::mutex> lock(guard);
  EXPECT_EQ(states, (std::vector<PlaybackState>{PlaybackState::Playing, PlaybackState::Stopped}));
}

// A hold may end after its reporter is gone (a callable destroyed the
// player under an operation's hold taken on another thread): it touches
// nothing of the reporter, and the reports held are dropped.
TEST(StateReporter, AHoldMayOutliveItsReporter) {
  Seen seen;
  auto reporter = std::make_unique<StateReporter>();
  reporter->setCallback(seen.callable());
  auto hold = std::make_unique<StateReporter::Hold>(*reporter);
  reporter->report(PlaybackState::Playing);
  reporter.reset();
  hold.reset();
  EXPECT_FALSE(seen.calls.waitFor(1, 100ms)) << "a report of a destroyed reporter was made";
}

}  // namespace
