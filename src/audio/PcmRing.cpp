/*
 * Moves interleaved samples from one writing thread to one reading thread through a fixed buffer
 * without locks. Both counters only grow: their difference is the fill, and modulo the capacity
 * they give the slot. Each slot also holds a track frame number and an epoch, by which read drops
 * outdated frames and keeps one result to one epoch.
 */
#include "audio/PcmRing.h"

#include <algorithm>
#include <cstring>

namespace velvo_audio {

PcmRing::PcmRing(int capacity, int channels)
    : capacityFrames(std::max(capacity, 1)),
      channelCount(std::max(channels, 1)),
      samples(static_cast<std::size_t>(capacityFrames) * channelCount),
      trackFrames(static_cast<std::size_t>(capacityFrames)),
      epochs(static_cast<std::size_t>(capacityFrames)) {}

int PcmRing::available() const {
  const std::uint64_t end = written.load(std::memory_order_acquire);
  const std::uint64_t begin = consumed.load(std::memory_order_acquire);
  return static_cast<int>(end - begin);
}

int PcmRing::write(const std::int16_t* frames, int count, std::int64_t firstFrame,
                   std::uint32_t epoch) {
  if (count <= 0) return 0;
  const std::uint64_t end = written.load(std::memory_order_relaxed);
  const std::uint64_t begin = consumed.load(std::memory_order_acquire);
  const int room = capacityFrames - static_cast<int>(end - begin);
  const int taken = std::min(count, room);
  int done = 0;
  while (done < taken) {
    // Splits the copy at the end of the storage: with capacity 8, end 14 and 5 frames to take, 2
    // go to slot 6 and 3 to slot 0.
    const auto slot = static_cast<int>((end + done) % capacityFrames);
    const int run = std::min(taken - done, capacityFrames - slot);
    std::memcpy(&samples[static_cast<std::size_t>(slot) * channelCount],
                frames + static_cast<std::size_t>(done) * channelCount,
                static_cast<std::size_t>(run) * channelCount * sizeof(std::int16_t));
    for (int i = 0; i < run; ++i) {
      trackFrames[slot + i] = firstFrame + done + i;
      epochs[slot + i] = epoch;
    }
    done += run;
  }
  // Published last, so a reader that sees the new count also sees the samples and tags behind it.
  written.store(end + taken, std::memory_order_release);
  return taken;
}

PcmRing::Taken PcmRing::read(std::int16_t* out, int count, std::uint32_t epoch) {
  Taken taken;
  const std::uint64_t end = written.load(std::memory_order_acquire);
  std::uint64_t begin = consumed.load(std::memory_order_relaxed);
  // Frames of an older epoch were decoded before a seek: dropped unheard.
  // Epochs only grow along the ring, so they all come first.
  while (begin != end && static_cast<std::int32_t>(epochs[begin % capacityFrames] - epoch) < 0) ++begin;
  if (begin == end || count <= 0) {
    // Stored even when nothing is copied, so the slots of dropped frames return to the producer; a
    // count of 0 only drops.
    consumed.store(begin, std::memory_order_release);
    return taken;
  }
  // May be newer than the epoch asked for, since only older ones are skipped; the caller learns it
  // from the result.
  const std::uint32_t runEpoch = epochs[begin % capacityFrames];
  taken.firstFrame = trackFrames[begin % capacityFrames];
  taken.epoch = runEpoch;
  const int ready = static_cast<int>(std::min<std::uint64_t>(end - begin, static_cast<std::uint64_t>(count)));
  int done = 0;
  while (done < ready) {
    const auto slot = static_cast<int>((begin + done) % capacityFrames);
    if (epochs[slot] != runEpoch) break;
    const int run = std::min(ready - done, capacityFrames - slot);
    int same = 0;
    while (same < run && epochs[slot + same] == runEpoch) ++same;
    std::memcpy(out + static_cast<std::size_t>(done) * channelCount,
                &samples[static_cast<std::size_t>(slot) * channelCount],
                static_cast<std::size_t>(same) * channelCount * sizeof(std::int16_t));
    done += same;
    if (same < run) break;
  }
  taken.frames = done;
  // Frees the slots only once their samples are copied out; any earlier, the producer could
  // overwrite them.
  consumed.store(begin + done, std::memory_order_release);
  return taken;
}

}  // namespace velvo_audio
