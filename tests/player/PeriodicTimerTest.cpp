#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <pthread.h>
#endif

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "player/PeriodicTimer.h"
#include "support/Eventually.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using velvo_test::eventually;

TEST(PeriodicTimer, StartWhileRunningIsRefusedAndItsTaskNeverRuns) {
  PeriodicTimer timer;
  std::atomic<int> first{0};
  std::atomic<int> second{0};
  ASSERT_TRUE(timer.start([&] { ++first; }));
  EXPECT_FALSE(timer.start([&] { ++second; }));
  EXPECT_TRUE(eventually([&] { return first.load() >= 1; }));
  timer.stop();
  EXPECT_EQ(second.load(), 0);
}

TEST(PeriodicTimer, StopIsHarmlessWhenStoppedAndWhenRepeated) {
  PeriodicTimer timer;
  timer.stop();
  EXPECT_FALSE(timer.isRunning());
  ASSERT_TRUE(timer.start([] {}));
  EXPECT_TRUE(timer.isRunning());
  timer.stop();
  timer.stop();
  EXPECT_FALSE(timer.isRunning());
}

// The instants of the timer's first three runs on the steady clock, after
// the instant it was started; empty when they did not come in time.
std::vector<Clock::time_point> firstThreeRuns(Clock::time_point& started) {
  PeriodicTimer timer;
  std::mutex guard;
  std::vector<Clock::time_point> runs;
  started = Clock::now();
  if (!timer.start([&] {
        std::lock_guard<std::mutex> lock(guard);
        runs.push_back(Clock::now());
      })) {
    return {};
  }
  const bool ran = eventually([&] {
    std::lock_guard<std::mutex> lock(guard);
    return runs.size() >= 3;
  });
  timer.stop();
  std::lock_guard<std::mutex> lock(guard);
  if (!ran) return {};
  runs.resize(3);
  return runs;
}

TEST(PeriodicTimer, FirstRunsKeepTheOneSecondScheduleOnTheSteadyClock) {
  // Each run comes one interval after the previous one ended, never sooner;
  // scheduling may add a little, but three runs of a longer interval (even
  // 1.2 s) end past the upper bound.
  Clock::time_point started;
  const std::vector<Clock::time_point> runs = firstThreeRuns(started);
  ASSERT_EQ(runs.size(), 3u);
  auto previous = started;
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_GE(runs[i] - previous, 990ms) << "run " << i << " came early";
    EXPECT_LT(runs[i] - previous, 2000ms) << "run " << i << " came late";
    previous = runs[i];
  }
  EXPECT_LT(runs[2] - started, 3500ms) << "three runs took longer than three intervals";
}

// A set interval holds for the running worker from its next wait on, and
// for every later start.
TEST(PeriodicTimer, ASetIntervalHoldsNowAndForLaterStarts) {
  PeriodicTimer timer;
  std::atomic<int> runs{0};
  timer.setInterval(100);
  ASSERT_TRUE(timer.start([&] { ++runs; }));
  ASSERT_TRUE(eventually([&] { return runs.load() >= 3; }, 2000ms)) << "at 1000 ms this takes 3 s";
  timer.setInterval(1000);
  const int before = runs.load();
  std::this_thread::sleep_for(500ms);
  EXPECT_LE(runs.load(), before + 1) << "the run already waiting may still come at 100 ms";
  timer.stop();
  runs = 0;
  timer.setInterval(100);
  ASSERT_TRUE(timer.start([&] { ++runs; }));
  EXPECT_TRUE(eventually([&] { return runs.load() >= 3; }, 2000ms)) << "a new start keeps the interval";
  timer.stop();
}

TEST(PeriodicTimer, TaskThatStopsTheTimerEndsItAndALaterStartReplacesTheTask) {
  PeriodicTimer timer;
  std::atomic<int> stopping{0};
  std::atomic<int> replacement{0};
  ASSERT_TRUE(timer.start([&] {
    ++stopping;
    timer.stop();
  }));
  ASSERT_TRUE(eventually([&] { return stopping.load() == 1; }));
  EXPECT_TRUE(eventually([&] { return !timer.isRunning(); }));
  std::this_thread::sleep_for(1300ms);
  EXPECT_EQ(stopping.load(), 1) << "no run after the one that stopped";

  ASSERT_TRUE(timer.start([&] { ++replacement; }));
  EXPECT_TRUE(eventually([&] { return replacement.load() >= 1; }));
  timer.stop();
  EXPECT_EQ(stopping.load(), 1);
}

TEST(PeriodicTimer, RestartRightAfterASelfStopRunsOneWorker) {
  PeriodicTimer timer;
  std::atomic<bool> stopped{false};
  std::atomic<int> concurrent{0};
  std::atomic<int> maxConcurrent{0};
  std::atomic<int> runs{0};
  auto counted = [&] {
    const int now = ++concurrent;
    if (now > maxConcurrent) maxConcurrent = now;
    ++runs;
    std::this_thread::sleep_for(20ms);
    --concurrent;
  };
  ASSERT_TRUE(timer.start([&] {
    timer.stop();
    stopped = true;
    // Still inside the run when the owner starts again.
    std::this_thread::sleep_for(200ms);
  }));
  ASSERT_TRUE(eventually([&] { return stopped.load(); }));
  ASSERT_TRUE(timer.start(counted));
  std::this_thread::sleep_for(2500ms);
  timer.stop();
  EXPECT_EQ(maxConcurrent.load(), 1);
  EXPECT_LE(runs.load(), 4) << "one worker runs about once a second";
}

TEST(PeriodicTimer, StopFromAnotherThreadReturnsWellBeforeTheInterval) {
  // An interval no machine reaches while the test runs: a stop that waited
  // for it would show, however slow the machine.
  PeriodicTimer timer;
  timer.setInterval(120000);
  std::atomic<int> runs{0};
  ASSERT_TRUE(timer.start([&] { ++runs; }));
  std::this_thread::sleep_for(200ms);  // the worker is waiting now
  const auto before = Clock::now();
  timer.stop();
  EXPECT_LT(Clock::now() - before, 60s);
  EXPECT_EQ(runs.load(), 1) << "the woken worker runs its tasks once more";
}

TEST(PeriodicTimer, DestroyingARunningTimerWaitsForItsWorker) {
  auto timer = std::make_unique<PeriodicTimer>();
  std::atomic<bool> inside{false};
  std::atomic<bool> finished{false};
  ASSERT_TRUE(timer->start([&] {
    inside = true;
    std::this_thread::sleep_for(300ms);
    finished = true;
  }));
  ASSERT_TRUE(eventually([&] { return inside.load(); }));
  timer.reset();
  EXPECT_TRUE(finished.load());
}

TEST(PeriodicTimer, ReleasedRightAfterATaskStoppedIt) {
  auto timer = std::make_unique<PeriodicTimer>();
  auto stopped = std::make_shared<std::atomic<bool>>(false);
  auto ended = std::make_shared<std::atomic<bool>>(false);
  PeriodicTimer* raw = timer.get();
  ASSERT_TRUE(timer->start([raw, stopped, ended] {
    raw->stop();
    *stopped = true;
    // The owner destroys the timer while this run is still going.
    std::this_thread::sleep_for(100ms);
    *ended = true;
  }));
  ASSERT_TRUE(eventually([&] { return stopped->load(); }));
  timer.reset();
  EXPECT_TRUE(eventually([&] { return ended->load(); }));
  // Let the detached worker leave its loop before the process ends.
  std::this_thread::sleep_for(100ms);
}

#if !defined(_WIN32)
// Makes every thread started meanwhile ask for a stack no system can map,
// so thread creation fails as it does when resources run out.
class ThreadsCannotStart {
 public:
  ThreadsCannotStart() {
    pthread_getattr_default_np(&saved);
    pthread_attr_t huge;
    pthread_attr_init(&huge);
    pthread_attr_setstacksize(&huge, std::size_t(1) << 46);
    pthread_setattr_default_np(&huge);
    pthread_attr_destroy(&huge);
  }
  ThreadsCannotStart(const ThreadsCannotStart&) = delete;
  ThreadsCannotStart& operator=(const ThreadsCannotStart&) = delete;
  ~ThreadsCannotStart() {
    pthread_setattr_default_np(&saved);
    pthread_attr_destroy(&saved);
  }

 private:
  pthread_attr_t saved;
};
#endif

TEST(PeriodicTimer, FailedThreadStartLeavesItStoppedAndStartable) {
#if defined(_WIN32)
  // Windows has no default thread attributes to spoil, and filling the
  // address space so that no stack fits exhausts Wine's memory instead.
  GTEST_SKIP() << "no way on Windows to make only thread creation fail";
#else
  PeriodicTimer timer;
  std::atomic<int> runs{0};
  {
    ThreadsCannotStart failing;
    EXPECT_THROW(timer.start([&] { ++runs; }), std::system_error);
  }
  EXPECT_FALSE(timer.isRunning());
  timer.stop();  // harmless on the stopped timer

  ASSERT_TRUE(timer.start([&] { ++runs; }));
  EXPECT_TRUE(eventually([&] { return runs.load() > 0; }));
  timer.stop();
  EXPECT_FALSE(timer.isRunning());
#endif
}

}  // namespace
