#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <chrono>
#include <future>
#include <thread>

#include "cache/CachePathLock.h"
#include "support/TempDir.h"

namespace {

using velvo_cache::CachePathLock;
using velvo_test::TempDir;

TEST(CachePathLock, SamePathWaitsForTheHolder) {
  TempDir dir;
  const std::string path = dir.slashed() + "1.mp3";
  std::promise<void> held;
  std::promise<void> release;
  std::atomic<bool> holderDone{false};
  std::thread holder([&] {
    CachePathLock lock(path);
    held.set_value();
    release.get_future().wait();
    // Set while the lock is still held, since the lock goes at the end of the lambda. The second
    // taker can therefore read true only if it got the path after the holder was done.
    holderDone = true;
  });
  held.get_future().wait();
  auto second = std::async(std::launch::async, [&] {
    CachePathLock lock(path);
    return holderDone.load();
  });
  // The second taker cannot have the path while the first holds it.
  EXPECT_EQ(second.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  release.set_value();
  EXPECT_TRUE(second.get());
  holder.join();
}

TEST(CachePathLock, OtherPathsDoNotWait) {
  TempDir dir;
  const std::string path = dir.slashed() + "1.mp3";
  std::promise<void> held;
  std::promise<void> release;
  std::thread holder([&] {
    CachePathLock lock(path);
    held.set_value();
    release.get_future().wait();
  });
  held.get_future().wait();
  auto other = std::async(std::launch::async, [&] {
    CachePathLock wav(dir.slashed() + "1.wav");
    CachePathLock track(dir.slashed() + "2.mp3");
    return wav.held() && track.held();
  });
  EXPECT_EQ(other.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  release.set_value();
  EXPECT_TRUE(other.get());
  holder.join();
}

TEST(CachePathLock, ManyTakersOfOnePathRunOneAtATime) {
  TempDir dir;
  const std::string path = dir.slashed() + "shared.mp3";
  std::atomic<int> inside{0};
  std::atomic<int> most{0};
  std::vector<std::thread> takers;
  for (int i = 0; i < 16; ++i) {
    takers.emplace_back([&] {
      for (int round = 0; round < 50; ++round) {
        CachePathLock lock(path);
        EXPECT_TRUE(lock.held());
        const int now = ++inside;
        int seen = most.load();
        // Raises the recorded maximum to now. A failed exchange reloads seen, so the loop ends
        // once another thread has stored a value at least as large. With 16 threads taking the
        // lock 50 times each, one overlap would leave 2 or more here.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        --inside;
      }
    });
  }
  for (auto& taker : takers) taker.join();
  EXPECT_EQ(most.load(), 1);
}

// A try is refused while anyone holds the path, its holder included, and
// succeeds once the path is free; the lock file is gone after the last
// holder, and a folder that cannot hold one gives no lock at all.
TEST(CachePathLock, TriesAreRefusedWhileThePathIsHeld) {
  TempDir dir;
  const std::string path = dir.slashed() + "3.mp3";
  {
    CachePathLock holder(path);
    ASSERT_TRUE(holder.held());
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "3.mp3.lock"));
    // The temporary lock lives until the end of the statement, so a try that wrongly succeeded
    // would not disturb the checks after it.
    EXPECT_FALSE(CachePathLock(path, CachePathLock::Mode::IfFree).held()) << "by the holding thread";
    auto other = std::async(std::launch::async, [&] {
      return CachePathLock(path, CachePathLock::Mode::IfFree).held();
    });
    EXPECT_FALSE(other.get()) << "by another thread";
    EXPECT_TRUE(CachePathLock(dir.slashed() + "3.wav", CachePathLock::Mode::IfFree).held());
  }
  EXPECT_TRUE(CachePathLock(path, CachePathLock::Mode::IfFree).held());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "3.mp3.lock"));

  EXPECT_FALSE(CachePathLock(dir.slashed() + "missing/3.mp3").held());
  EXPECT_FALSE(CachePathLock(dir.slashed() + "missing/3.mp3", CachePathLock::Mode::IfFree).held());
}

}  // namespace
