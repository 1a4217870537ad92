#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "audio/PcmRing.h"
#include "audio/PcmStream.h"
#include "audio/PublishVolume.h"

namespace {

using velvo_audio::PcmRing;
using velvo_audio::PcmStream;

// Stereo frames whose left sample is `first + i` and right its negation.
std::vector<std::int16_t> frames(int first, int count) {
  std::vector<std::int16_t> pcm;
  for (int i = 0; i < count; ++i) {
    pcm.push_back(static_cast<std::int16_t>(first + i));
    pcm.push_back(static_cast<std::int16_t>(-(first + i)));
  }
  return pcm;
}

TEST(PcmRing, TakesUpToItsCapacityAndWrapsAround) {
  PcmRing ring(8, 2);
  const auto first = frames(0, 10);
  EXPECT_EQ(ring.write(first.data(), 10, 100, 0), 8) << "room for 8 frames only";
  EXPECT_EQ(ring.space(), 0);
  std::vector<std::int16_t> out(20);
  PcmRing::Taken taken = ring.read(out.data(), 5, 0);
  EXPECT_EQ(taken.frames, 5);
  EXPECT_EQ(taken.firstFrame, 100);
  EXPECT_EQ(out[8], 4);
  EXPECT_EQ(out[9], -4);
  // Across the end of the storage.
  const auto second = frames(8, 5);
  EXPECT_EQ(ring.write(second.data(), 5, 108, 0), 5);
  taken = ring.read(out.data(), 10, 0);
  ASSERT_EQ(taken.frames, 8);
  EXPECT_EQ(taken.firstFrame, 105);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(out[2 * i], 5 + i) << "frame " << i;
    EXPECT_EQ(out[2 * i + 1], -(5 + i)) << "frame " << i;
  }
  EXPECT_EQ(ring.available(), 0);
  EXPECT_EQ(ring.read(out.data(), 10, 0).frames, 0);
}

TEST(PcmRing, DropsTheFramesOfOlderEpochsAndStopsAtANewOne) {
  PcmRing ring(16, 2);
  const auto old = frames(0, 6);
  const auto fresh = frames(1000, 4);
  ring.write(old.data(), 6, 0, 1);
  ring.write(fresh.data(), 4, 48000, 2);
  std::vector<std::int16_t> out(32);
  // A reader of epoch 1 takes the old run only, never across into epoch 2.
  PcmRing::Taken taken = ring.read(out.data(), 16, 1);
  EXPECT_EQ(taken.frames, 6);
  EXPECT_EQ(taken.epoch, 1u);
  taken = ring.read(out.data(), 16, 1);
  EXPECT_EQ(taken.frames, 4) << "frames of a newer epoch than asked are taken too";
  EXPECT_EQ(taken.firstFrame, 48000);

  // After a seek (epoch 3) what was decoded before it is skipped unheard.
  ring.write(old.data(), 6, 0, 2);
  EXPECT_EQ(ring.read(out.data(), 16, 3).frames, 0);
  EXPECT_EQ(ring.available(), 0);
  ring.write(fresh.data(), 4, 96000, 3);
  taken = ring.read(out.data(), 16, 3);
  EXPECT_EQ(taken.frames, 4);
  EXPECT_EQ(taken.firstFrame, 96000);
  EXPECT_EQ(out[0], 1000);
}

// One producer and one consumer at once: every frame arrives once, in
// order, with its own track frame (run under TSan too).
TEST(PcmRing, OneProducerAndOneConsumerSeeEveryFrameInOrder) {
  PcmRing ring(97, 2);
  constexpr int kFrames = 200000;
  auto value = [](int frame) { return static_cast<std::int16_t>(frame % 30000); };
  std::atomic<bool> consumerGone{false};
  std::thread producer([&] {
    int next = 0;
    std::vector<std::int16_t> chunk;
    while (next < kFrames && !consumerGone.load()) {
      const int count = std::min(1 + next % 37, kFrames - next);
      chunk.clear();
      for (int i = 0; i < count; ++i) {
        chunk.push_back(value(next + i));
        chunk.push_back(static_cast<std::int16_t>(-value(next + i)));
      }
      int done = 0;
      while (done < count && !consumerGone.load()) {
        done += ring.write(chunk.data() + 2 * done, count - done, next + done, 0);
        if (done < count) std::this_thread::yield();
      }
      next += count;
    }
  });
  std::vector<std::int16_t> out(2 * 64);
  int expected = 0;
  bool inOrder = true;
  while (expected < kFrames && inOrder) {
    const PcmRing::Taken taken = ring.read(out.data(), 64, 0);
    if (taken.frames == 0) {
      std::this_thread::yield();
      continue;
    }
    inOrder = taken.firstFrame == expected;
    for (int i = 0; i < taken.frames && inOrder; ++i) {
      // A frame's samples are written before its count is published.
      inOrder = out[2 * i] == value(expected + i) && out[2 * i + 1] == -value(expected + i);
    }
    expected += taken.frames;
  }
  consumerGone.store(true);
  producer.join();
  EXPECT_TRUE(inOrder) << "wrong frame near " << expected;
  EXPECT_EQ(expected, kFrames);
}

TEST(PublishVolume, ScalesTheAmplitude) {
  struct Case {
    int percent;
    std::int16_t in;
    std::int16_t out;
  };
  const Case cases[] = {{100, 32767, 32767}, {100, -32768, -32768}, {50, 32767, 16383},
                        {50, -32768, -16384}, {0, 12345, 0},        {1, 10000, 100}};
  for (const Case& c : cases) {
    std::int16_t sample = c.in;
    velvo_audio::scaleSamples(&sample, 1, c.percent);
    EXPECT_EQ(sample, c.out) << c.percent << "% of " << c.in;
  }
}

TEST(PcmStream, TakesNothingUntilItFlowsAndReportsWhereTheHostStands) {
  PcmStream stream(PcmFormat{8000, 2}, 200);
  const auto pcm = frames(1, 80);
  ASSERT_EQ(stream.write(pcm.data(), 80, 800, 0), 80);
  std::vector<std::int16_t> out(2 * 80);
  std::int64_t position = -1;
  EXPECT_EQ(stream.pull(out.data(), 40, &position, 100), 0) << "not flowing yet";
  stream.setFlowing(true);
  EXPECT_EQ(stream.pull(out.data(), 40, &position, 50), 40);
  EXPECT_EQ(position, 100) << "frame 800 at 8000 Hz";
  EXPECT_EQ(out[2], 1) << "2 at half volume";
  EXPECT_EQ(stream.positionMs(), 105) << "after frame 839";

  // A seek: the position is its target until a frame of it is taken.
  const std::uint32_t epoch = stream.startSeek(1500);
  EXPECT_EQ(stream.positionMs(), 1500);
  EXPECT_EQ(stream.pull(out.data(), 40, &position, 100), 0) << "the rest predates the seek";
  ASSERT_EQ(stream.write(pcm.data(), 80, 12000, epoch), 80);
  EXPECT_EQ(stream.pull(out.data(), 40, &position, 100), 40);
  EXPECT_EQ(position, 1500);
  EXPECT_FALSE(stream.drained());
  stream.markDecodedToEnd(epoch);
  EXPECT_FALSE(stream.drained()) << "40 frames still wait";
  EXPECT_EQ(stream.pull(out.data(), 80, &position, 100), 40);
  EXPECT_TRUE(stream.drained());
}

TEST(PcmStream, ALiveWriterThatOutrunsTheHostDropsWhatTheHostDidNotTake) {
  PcmStream stream(PcmFormat{8000, 1}, 10);  // 80 frames
  stream.setFlowing(true);
  std::vector<std::int16_t> pcm(60, 7);
  std::uint32_t epoch = stream.epoch();
  EXPECT_EQ(stream.writeLive(pcm.data(), 60, 0, epoch), 60);
  EXPECT_EQ(stream.writeLive(pcm.data(), 60, 60, epoch), 20) << "full: the old frames are dropped";
  EXPECT_EQ(epoch, 1u);
  std::vector<std::int16_t> out(80);
  std::int64_t position = 0;
  EXPECT_EQ(stream.pull(out.data(), 80, &position, 100), 20);
  EXPECT_EQ(position, 7) << "frame 60: the host hears what plays now";
}

}  // namespace
