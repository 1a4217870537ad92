// The library's threads: workers reused and never capped, idle ones ending,
// and the count a host waits on before it unloads the library.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/LibraryThreads.h"
#include "platform/WorkerPool.h"
#include "support/Eventually.h"
#include "support/Latch.h"
#include "support/Waiter.h"

namespace {

using namespace std::chrono_literals;

// Every test starts with no library thread left and a known idle limit.
class WorkerPool : public ::testing::Test {
 protected:
  void SetUp() override {
    velvo_platform::setWorkerIdleLimit(60s);
    settle();
  }
  void TearDown() override {
    settle();
    velvo_platform::setWorkerIdleLimit(60s);
  }
  static void settle() {
    velvo_platform::beginWorkerDrain();
    ASSERT_TRUE(velvo_platform::waitForLibraryThreads(std::chrono::steady_clock::now() + 60s));
    velvo_platform::endWorkerDrain();
  }
};

TEST_F(WorkerPool, OneAfterAnotherJobsRunOnTheSameIdleWorker) {
  std::mutex guard;
  std::set<std::thread::id> threads;
  for (int i = 0; i < 20; ++i) {
    velvo_test::Waiter done;
    velvo_platform::runOnWorker([&] {
      {
        std::lock_guard<std::mutex> lock(guard);
        threads.insert(std::this_thread::get_id());
      }
      done.arrive();
    });
    ASSERT_TRUE(done.waitFor(1, 60s));
    // The worker counts as idle again only once it waits for the next job.
    ASSERT_TRUE(velvo_test::eventually([] { return velvo_platform::idleWorkerCount() == 1; }));
  }
  EXPECT_EQ(threads.size(), 1u) << "each job started a thread of its own";
  EXPECT_FALSE(threads.count(std::this_thread::get_id())) << "a job ran on the caller's thread";
}

// A job that waits for a later job's result (a host callable waiting for
// another call's answer) holds up nothing: no cap, no queue behind it.
TEST_F(WorkerPool, BlockedJobsNeverHoldUpLaterOnes) {
  constexpr int kWaiting = 40;
  velvo_test::Latch released;
  velvo_test::Waiter finished;
  for (int i = 0; i < kWaiting; ++i) {
    velvo_platform::runOnWorker([&] {
      if (released.wait(60s)) finished.arrive();
    });
  }
  velvo_platform::runOnWorker([&] { released.release(); });
  EXPECT_TRUE(finished.waitFor(kWaiting, 60s)) << finished.arrived() << " of " << kWaiting;
}

// Two jobs queued at once while one worker is idle: the idle worker can
// take only one of them, so the other gets a worker of its own, and a job
// that waits for the one queued after it never waits for good. Each round
// starts from exactly one idle worker.
TEST_F(WorkerPool, TwoJobsQueuedAtOnceBesideOneIdleWorkerBothRun) {
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    settle();
    velvo_test::Waiter warmed;
    velvo_platform::runOnWorker([&] { warmed.arrive(); });
    ASSERT_TRUE(warmed.waitFor(1, 60s));
    ASSERT_TRUE(velvo_test::eventually([] { return velvo_platform::idleWorkerCount() == 1; }, 60s));

    velvo_test::Latch secondRan;
    velvo_test::Waiter firstDone;
    std::atomic<bool> sawTheSecond{false};
    velvo_platform::runOnWorker([&] {
      sawTheSecond = secondRan.wait(60s);
      firstDone.arrive();
    });
    velvo_platform::runOnWorker([&] { secondRan.release(); });
    // Bounded for a hang only: without a worker of its own the second job
    // runs after the first gives up waiting.
    ASSERT_TRUE(firstDone.waitFor(1, 120s));
    ASSERT_TRUE(sawTheSecond.load()) << "the first job waited in vain for the second";
  }
}

// A worker counts as busy from the moment it takes a job until the job is
// done, and as idle once it waits for the next: the wait before an unload
// tells running calls from idle workers by this count.
TEST_F(WorkerPool, RunningJobsCountAsBusyUntilTheirWorkersAreIdleAgain) {
  constexpr int kJobs = 3;
  EXPECT_EQ(velvo_platform::busyWorkerCount(), 0u);
  velvo_test::Latch released;
  velvo_test::Waiter started;
  for (int i = 0; i < kJobs; ++i) {
    velvo_platform::runOnWorker([&] {
      started.arrive();
      released.wait(60s);
    });
  }
  ASSERT_TRUE(started.waitFor(kJobs, 60s));
  EXPECT_EQ(velvo_platform::busyWorkerCount(), static_cast<std::size_t>(kJobs));
  released.release();
  ASSERT_TRUE(velvo_test::eventually([] { return velvo_platform::idleWorkerCount() == kJobs; }, 60s))
      << velvo_platform::idleWorkerCount() << " idle";
  EXPECT_EQ(velvo_platform::busyWorkerCount(), 0u) << "workers waiting for a job still count as busy";
}

TEST_F(WorkerPool, IdleWorkersEndAfterTheIdleLimit) {
  velvo_platform::setWorkerIdleLimit(50ms);
  velvo_test::Waiter done;
  for (int i = 0; i < 8; ++i) velvo_platform::runOnWorker([&] {
      std::this_thread::sleep_for(20ms);
      done.arrive();
    });
  ASSERT_TRUE(done.waitFor(8, 60s));
  // No drain: the workers end by themselves, and the wait joins them.
  EXPECT_TRUE(velvo_platform::waitForLibraryThreads(std::chrono::steady_clock::now() + 60s))
      << velvo_platform::libraryThreadCount() << " threads left";
  EXPECT_EQ(velvo_platform::idleWorkerCount(), 0u);
}

TEST_F(WorkerPool, DrainEndsIdleWorkersAtOnceAndTheWaitSeesThemGone) {
  velvo_test::Waiter done;
  for (int i = 0; i < 4; ++i) velvo_platform::runOnWorker([&] { done.arrive(); });
  ASSERT_TRUE(done.waitFor(4, 60s));
  ASSERT_GT(velvo_platform::libraryThreadCount(), 0) << "idle workers wait a minute for the next job";
  velvo_platform::beginWorkerDrain();
  EXPECT_TRUE(velvo_platform::waitForLibraryThreads(std::chrono::steady_clock::now() + 60s));
  velvo_platform::endWorkerDrain();
  EXPECT_EQ(velvo_platform::libraryThreadCount(), 0);
}

TEST_F(WorkerPool, WaitEndsAtItsDeadlineWhileAJobRuns) {
  velvo_test::Latch released;
  velvo_platform::runOnWorker([&] { released.wait(60s); });
  velvo_platform::beginWorkerDrain();
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(velvo_platform::waitForLibraryThreads(started + 200ms));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
  released.release();
  EXPECT_TRUE(velvo_platform::waitForLibraryThreads(std::chrono::steady_clock::now() + 60s));
  velvo_platform::endWorkerDrain();
}

TEST_F(WorkerPool, DetachedLibraryThreadIsCountedUntilItEnds) {
  velvo_test::Latch released;
  std::atomic<bool> onLibraryThread{false};
  velvo_platform::LibraryThread([&] {
    onLibraryThread = velvo_platform::onLibraryThread();
    released.wait(60s);
  }).detach();
  EXPECT_EQ(velvo_platform::libraryThreadCount(), 1);
  EXPECT_FALSE(velvo_platform::waitForLibraryThreads(std::chrono::steady_clock::now() + 50ms));
  released.release();
  EXPECT_TRUE(velvo_platform::waitForLibraryThreads(std::chrono::steady_clock::now() + 60s));
  EXPECT_EQ(velvo_platform::libraryThreadCount(), 0);
  EXPECT_TRUE(onLibraryThread.load());
  EXPECT_FALSE(velvo_platform::onLibraryThread()) << "the test's own thread is the host's";
}

}  // namespace
