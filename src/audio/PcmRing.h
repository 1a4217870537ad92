#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace velvo_audio {

// A ring of decoded frames (signed 16-bit samples, interleaved) between
// one producer, a decoding thread, and one consumer, the thread that takes
// the PCM (the host's audio thread or our chunk thread). Every frame
// carries the track frame it plays at and the epoch it was decoded in: a
// seek starts a new epoch, and the consumer skips the frames of older
// ones, so what it takes after a seek is decoded after it.
//
// Thread safety: write is called by one thread at a time, read by one
// thread at a time; the two may run together. Neither blocks, locks or
// allocates; the storage is allocated at construction.
class PcmRing {
 public:
  // Room for `capacityFrames` frames (at least 1) of `channels` samples.
  PcmRing(int capacityFrames, int channels);
  PcmRing(const PcmRing&) = delete;
  PcmRing& operator=(const PcmRing&) = delete;

  int channels() const { return channelCount; }
  int capacity() const { return capacityFrames; }

  // Producer: copies up to `count` frames from `frames`, the first at
  // track frame `firstFrame`, the rest following it, all of `epoch` (never
  // below the epoch of the frames before them). Returns how many it took:
  // fewer than `count` when the ring is full.
  int write(const std::int16_t* frames, int count, std::int64_t firstFrame, std::uint32_t epoch);

  // What read copied: how many frames, the track frame of the first and
  // their epoch (both 0 when none).
  struct Taken {
    int frames = 0;
    std::int64_t firstFrame = 0;
    std::uint32_t epoch = 0;
  };
  // Consumer: drops the frames of an epoch below `epoch`, then copies up to
  // `count` frames of one epoch into `out` (room for count x channels
  // samples).
  Taken read(std::int16_t* out, int count, std::uint32_t epoch);

  // Frames written and not yet read (a snapshot; any thread).
  int available() const;
  // Frames the producer may write now (a snapshot; any thread).
  int space() const { return capacityFrames - available(); }

 private:
  const int capacityFrames;
  const int channelCount;
  std::vector<std::int16_t> samples;
  std::vector<std::int64_t> trackFrames;
  std::vector<std::uint32_t> epochs;
  // Frames ever written and ever consumed; each advanced by its own side
  // only, with release, and read by the other with acquire.
  alignas(64) std::atomic<std::uint64_t> written{0};
  alignas(64) std::atomic<std::uint64_t> consumed{0};
};

}  // namespace velvo_audio
