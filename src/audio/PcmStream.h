#pragma once

#include <atomic>
#include <cstdint>

#include <velvomusic/audio/PcmOutput.h>

#include "audio/PcmRing.h"

namespace velvo_audio {

// The decoded PCM of one open track on its way to the host: a bounded
// ring (so the decoder stays ahead by at most its capacity), whether the
// host may take frames now, the epoch of the last seek and the position of
// what the host has taken.
//
// Thread safety: three sides, each one thread at a time. The producer (the
// decoder's thread) calls write, writeLive, producerEpoch and
// markDecodedToEnd; the consumer (whoever takes the PCM) calls pull; the
// control (the device's command thread) calls the rest. Every field is
// atomic or set at construction: no side locks, blocks or allocates.
class PcmStream {
 public:
  // A ring of `bufferMilliseconds`. With `cushionMilliseconds`, the host
  // gets nothing after the start and after each seek until that much is
  // decoded (or the end), so a decoder that delivers in bursts of its own
  // size, in real time, still fills every 10 ms pull.
  PcmStream(const PcmFormat& format, int bufferMilliseconds, int cushionMilliseconds = 0);

  const PcmFormat& format() const { return pcmFormat; }

  // Producer. Copies up to `count` frames of `epoch`; how many it took.
  int write(const std::int16_t* pcm, int count, std::int64_t firstFrame, std::uint32_t epoch);
  // Producer, for a decoder paced by our own sound: when the ring is full
  // (the host does not take fast enough), starts a new epoch in which the
  // frames not yet taken are dropped, so the host hears what plays now.
  // `epoch` is the producer's, updated when it starts one. Frames taken.
  int writeLive(const std::int16_t* pcm, int count, std::int64_t firstFrame, std::uint32_t& epoch);
  // Producer: the decoder reached the end of the track in `epoch`.
  void markDecodedToEnd(std::uint32_t epoch);

  // Control. The epoch frames must be of to reach the host.
  std::uint32_t epoch() const { return currentEpoch.load(std::memory_order_acquire); }
  // Starts a new epoch for a seek to `targetMs`; the position reads
  // `targetMs` until the host takes a frame of it. Returns the epoch.
  std::uint32_t startSeek(std::int64_t targetMs);
  // Whether the host may take frames (the track plays).
  void setFlowing(bool flowing);
  bool flowing() const { return isFlowing.load(std::memory_order_acquire); }
  // The decoder reached the end in the current epoch and the host has
  // taken every frame.
  bool drained() const;
  // Where the host stands: the track position after the last frame it
  // took, or the target of a seek it has taken nothing of yet.
  std::int64_t positionMs() const;

  // Consumer. Copies up to `frames` frames of the current epoch, scaled to
  // `volumePercent`, into `out`, and the position of the first into
  // `positionMs` (when not null); 0 frames when not flowing or nothing is
  // decoded yet. Never blocks, locks or allocates.
  int pull(std::int16_t* out, int frames, std::int64_t* positionMs, int volumePercent);

  // Frames waiting in the ring (a snapshot; any thread).
  int buffered() const { return ring.available(); }

 private:
  std::int64_t framesToMs(std::int64_t frames) const;

  const PcmFormat pcmFormat;
  PcmRing ring;
  std::atomic<std::uint32_t> currentEpoch{0};
  std::atomic<bool> isFlowing{false};
  // The epoch whose decoding reached the end; -1 for none.
  std::atomic<std::int64_t> endEpoch{-1};
  // Set by the consumer: the frame after its last one and that frame's epoch.
  std::atomic<std::int64_t> takenFrame{0};
  std::atomic<std::uint32_t> takenEpoch{0};
  // Set by the control with each seek.
  std::atomic<std::int64_t> seekTargetMs{0};
  // The consumer's own: the cushion is in for this epoch.
  const int cushionFrames;
  bool cushioned = false;
  std::uint32_t cushionEpoch = 0;
};

}  // namespace velvo_audio
