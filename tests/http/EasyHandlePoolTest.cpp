#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

#include <velvomusic/api/VelvoMusicWrapper.h>

#include "http/EasyHandlePool.h"
#include "platform/LibraryThreads.h"
#include "platform/WorkerPool.h"
#include "support/Eventually.h"
#include "support/ThreadCount.h"

namespace {

using namespace std::chrono_literals;
using HttpUtils::EasyHandlePool;

TEST(EasyHandlePool, HandleGivenBackComesBackWithItsOptionsReset) {
  EasyHandlePool pool({4, 60s});
  CURL* handle = pool.take();
  ASSERT_NE(handle, nullptr);
  static char marker = 'x';
  ASSERT_EQ(curl_easy_setopt(handle, CURLOPT_PRIVATE, static_cast<void*>(&marker)), CURLE_OK);
  pool.giveBack(handle);
  EXPECT_EQ(pool.keptCount(), 1u);

  CURL* again = pool.take();
  EXPECT_EQ(again, handle) << "the kept handle is used again";
  char* kept = &marker;
  ASSERT_EQ(curl_easy_getinfo(again, CURLINFO_PRIVATE, &kept), CURLE_OK);
  EXPECT_EQ(kept, nullptr) << "nothing of the earlier transfer is left set";
  EXPECT_EQ(pool.keptCount(), 0u);
  pool.giveBack(again);
}

TEST(EasyHandlePool, KeepsNoMoreThanItsLimitAndHandsOutTheLastGivenBackFirst) {
  EasyHandlePool pool({3, 60s});
  std::vector<CURL*> taken;
  for (int i = 0; i < 5; ++i) taken.push_back(pool.take());
  for (CURL* handle : taken) ASSERT_NE(handle, nullptr);
  for (CURL* handle : taken) pool.giveBack(handle);
  EXPECT_EQ(pool.keptCount(), 3u) << "the two beyond the limit were cleaned up";
  CURL* first = pool.take();
  EXPECT_EQ(first, taken[2]) << "the most recently used connection goes first";
  pool.giveBack(first);
  pool.giveBack(nullptr);
  EXPECT_EQ(pool.keptCount(), 3u);
}

// Handles are kept and handed out by the trust their connections were
// verified against; a full pool makes room for the trust in use.
TEST(EasyHandlePool, HandlesGoOnlyToCallsOfTheirTrustAndTheTrustInUseTakesRoom) {
  EasyHandlePool pool({2, 60s});
  int first = 0;
  int second = 0;
  CURL* a = pool.take(&first);
  CURL* b = pool.take(&first);
  CURL* c = pool.take(&second);
  ASSERT_TRUE(a != nullptr && b != nullptr && c != nullptr);
  pool.giveBack(a, &first);
  pool.giveBack(b, &first);
  EXPECT_EQ(pool.keptCount(), 2u);
  CURL* fresh = pool.take(&second);
  EXPECT_TRUE(fresh != a && fresh != b) << "a handle of the first trust went to a call of the second";
  pool.giveBack(fresh, &second);  // full: takes the place of the oldest of the first trust
  pool.giveBack(c, &second);      // full: takes the place of the last of the first trust
  EXPECT_EQ(pool.keptCount(), 2u);
  CURL* mine = pool.take(&second);
  EXPECT_EQ(mine, c);
  EXPECT_EQ(pool.keptCount(), 1u);
  // None of the first trust is left: its call gets a new handle.
  CURL* other = pool.take(&first);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(pool.keptCount(), 1u) << "a handle of the first trust was still kept";
  pool.giveBack(mine, &second);
  pool.giveBack(other, &first);
}

TEST(EasyHandlePool, IdleHandlesAreCleanedUpAndItsThreadEnds) {
  // ThreadSanitizer starts a thread of its own with the process's first.
  std::thread([] {}).join();
  const int baseline = velvo_test::threadCount();
  EasyHandlePool pool({8, 100ms});
  pool.giveBack(pool.take());
  pool.giveBack(pool.take());
  CURL* later = pool.take();
  EXPECT_EQ(pool.keptCount(), 0u);
  pool.giveBack(later);
  EXPECT_EQ(pool.keptCount(), 1u);
  EXPECT_TRUE(velvo_test::eventually([&pool] { return pool.keptCount() == 0; }));
  EXPECT_TRUE(velvo_test::threadsBackTo(baseline)) << "the cleaning thread is gone once nothing is kept";

  // Kept again after an idle spell: the cleaning thread starts anew.
  pool.giveBack(pool.take());
  EXPECT_EQ(pool.keptCount(), 1u);
  EXPECT_TRUE(velvo_test::eventually([&pool] { return pool.keptCount() == 0; }));
}

TEST(EasyHandlePool, ShorterIdleLimitAppliesToHandlesAlreadyKept) {
  EasyHandlePool pool({8, 3600s});
  pool.giveBack(pool.take());
  ASSERT_EQ(pool.keptCount(), 1u);
  pool.setIdleLimit(0ms);
  EXPECT_TRUE(velvo_test::eventually([&pool] { return pool.keptCount() == 0; }));
}

TEST(EasyHandlePool, DestroyedWhileKeepingHandlesCleansThemUp) {
  // LeakSanitizer checks that the kept handles went with the pool.
  EasyHandlePool pool({8, 3600s});
  std::vector<CURL*> taken{pool.take(), pool.take(), pool.take()};
  for (CURL* handle : taken) pool.giveBack(handle);
  EXPECT_EQ(pool.keptCount(), 3u);
}

}  // namespace

namespace {

TEST(EasyHandlePoolBounds, MostKeptIsClampedAndTrimsTheOldestAtOnce) {
  EasyHandlePool pool({8, 60s});
  std::vector<CURL*> taken;
  for (int i = 0; i < 6; ++i) taken.push_back(pool.take());
  for (CURL* handle : taken) pool.giveBack(handle);
  ASSERT_EQ(pool.keptCount(), 6u);
  pool.setMostKept(2);
  EXPECT_EQ(pool.keptCount(), 2u) << "the four used longest ago were cleaned up";
  CURL* newest = pool.take();
  EXPECT_EQ(newest, taken[5]) << "the most recently used stay";
  pool.giveBack(newest);
  pool.setMostKept(0);
  EXPECT_EQ(pool.keptCount(), EasyHandlePool::kFewestKept) << "at least one is kept";
  pool.setMostKept(1u << 20);
  for (int i = 0; i < 3; ++i) taken[static_cast<std::size_t>(i)] = pool.take();
  for (int i = 0; i < 3; ++i) pool.giveBack(taken[static_cast<std::size_t>(i)]);
  EXPECT_EQ(pool.keptCount(), 3u);
}

// The cleaner is a thread of the library: counted while it runs, so the
// wait before an unload waits for it, and gone, joined, once that wait
// has seen no library thread left.
TEST(EasyHandlePoolBounds, CleanerIsALibraryThreadThatTheWaitSeesEnd) {
  // No idle worker and no kept gateway handle of an earlier test is left.
  struct Drain {
    Drain() { velvo_platform::beginWorkerDrain(); }
    ~Drain() { velvo_platform::endWorkerDrain(); }
  } drain;
  EasyHandlePool::gateway().releaseKept();
  ASSERT_TRUE(velvo_platform::waitForLibraryThreads(std::chrono::steady_clock::now() + 60s));
  const int before = velvo_platform::libraryThreadCount();
  ASSERT_EQ(before, 0) << "a library thread of an earlier test still runs";
  {
    EasyHandlePool pool({4, 3600s});
    pool.giveBack(pool.take());
    ASSERT_TRUE(pool.cleanerRuns());
    EXPECT_EQ(velvo_platform::libraryThreadCount(), 1) << "the cleaner runs outside the library's count";
    pool.releaseKept();
    EXPECT_TRUE(velvo_platform::waitForLibraryThreads(std::chrono::steady_clock::now() + 60s));
    EXPECT_FALSE(pool.cleanerRuns()) << "the wait saw no library thread while the cleaner still ran";
  }
}

// However many a host asks for, no more than 1,024 handles (each with its
// connections) are kept: 1,100 given back leave 1,024.
TEST(EasyHandlePoolBounds, NoMoreThanTheMostKeptWhateverIsAsked) {
  struct Case {
    const char* name;
    std::function<EasyHandlePool&()> limited;  // the pool, its limit set
  };
  EasyHandlePool own({8, 3600s});
  const Case kCases[] = {
      {"setMostKept(100000)",
       [&own]() -> EasyHandlePool& {
         own.setMostKept(100000);
         return own;
       }},
      {"setMostKept(1025)",
       [&own]() -> EasyHandlePool& {
         own.setMostKept(EasyHandlePool::kMostKept + 1);
         return own;
       }},
      {"the host's setGatewayConnectionLimit(100000)",
       []() -> EasyHandlePool& {
         VelvoMusicWrapper::setGatewayConnectionLimit(100000);
         return EasyHandlePool::gateway();
       }},
  };
  ASSERT_EQ(EasyHandlePool::kMostKept, 1024u);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EasyHandlePool& pool = c.limited();
    pool.releaseKept();
    std::vector<CURL*> taken;
    for (int i = 0; i < 1100; ++i) taken.push_back(pool.takeNew());
    for (CURL* handle : taken) ASSERT_NE(handle, nullptr);
    for (CURL* handle : taken) pool.giveBack(handle);
    EXPECT_EQ(pool.keptCount(), 1024u);
    pool.releaseKept();
  }
  VelvoMusicWrapper::setGatewayConnectionLimit(static_cast<int>(EasyHandlePool::kDefaultMostKept));
}

// The cleaner runs while handles are kept or out, and ends as soon as the
// last is gone: released, or discarded rather than given back.
TEST(EasyHandlePoolBounds, CleanerEndsOnceNoHandleIsKeptOrOut) {
  EasyHandlePool pool({4, 60s});
  CURL* first = pool.take();
  CURL* second = pool.take();
  pool.giveBack(first);
  ASSERT_TRUE(pool.cleanerRuns());
  pool.releaseKept();
  EXPECT_EQ(pool.keptCount(), 0u);
  EXPECT_TRUE(pool.cleanerRuns()) << "a handle is still out and will come back";
  pool.discard(second);
  EXPECT_TRUE(velvo_test::eventually([&pool] { return !pool.cleanerRuns(); }))
      << "nothing kept or out, yet the cleaner sleeps on";

  CURL* fresh = pool.takeNew();
  ASSERT_NE(fresh, nullptr);
  pool.giveBack(fresh);
  EXPECT_TRUE(pool.cleanerRuns());
  pool.releaseKept();
  EXPECT_TRUE(velvo_test::eventually([&pool] { return !pool.cleanerRuns(); }));
}

}  // namespace
