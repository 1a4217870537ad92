#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "cache/CachePathLock.h"

namespace {

using velvo_cache::CachePathLock;

TEST(CachePathLock, SamePathWaitsForTheHolder) {
  std::promise<void> held;
  std::promise<void> release;
  std::atomic<bool> holderDone{false};
  std::thread holder([&] {
    CachePathLock lock("/music/1.mp3");
    held.set_value();
    release.get_future().wait();
    holderDone = true;
  });
  held.get_future().wait();
  auto second = std::async(std::launch::async, [&] {
    CachePathLock lock("/music/1.mp3");
    return holderDone.load();
  });
  // The second taker cannot have the path while the first holds it.
  EXPECT_EQ(second.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  release.set_value();
  EXPECT_TRUE(second.get());
  holder.join();
}

TEST(CachePathLock, OtherPathsDoNotWait) {
  std::promise<void> held;
  std::promise<void> release;
  std::thread holder([&] {
    CachePathLock lock("/music/1.mp3");
    held.set_value();
    release.get_future().wait();
  });
  held.get_future().wait();
  auto other = std::async(std::launch::async, [] {
    CachePathLock wav("/music/1.wav");
    CachePathLock track("/music/2.mp3");
    return true;
  });
  EXPECT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  release.set_value();
  holder.join();
}

TEST(CachePathLock, ManyTakersOfOnePathRunOneAtATime) {
  std::atomic<int> inside{0};
  std::atomic<int> most{0};
  std::vector<std::thread> takers;
  for (int i = 0; i < 16; ++i) {
    takers.emplace_back([&] {
      for (int round = 0; round < 50; ++round) {
        CachePathLock lock("/music/shared.mp3");
        const int now = ++inside;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        --inside;
      }
    });
  }
  for (auto& taker : takers) taker.join();
  EXPECT_EQ(most.load(), 1);
}

}  // namespace
