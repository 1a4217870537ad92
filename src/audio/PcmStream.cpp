/*
 * Carries decoded frames from the decoder to the consumer and uses an epoch number to discard what
 * a seek made stale. startSeek raises the epoch, the producer tags its frames with one, and pull
 * asks the ring for the current one. What pull took is recorded for positionMs, while
 * markDecodedToEnd and an empty ring together make drained true.
 */
#include "audio/PcmStream.h"

#include "audio/PublishVolume.h"

namespace velvo_audio {

PcmStream::PcmStream(const PcmFormat& format, int bufferMilliseconds, int cushionMilliseconds)
    : pcmFormat(format),
      ring(static_cast<int>(static_cast<std::int64_t>(format.sampleRate) * bufferMilliseconds / 1000),
           format.channels),
      cushionFrames(static_cast<int>(static_cast<std::int64_t>(format.sampleRate) * cushionMilliseconds / 1000)) {}

std::int64_t PcmStream::framesToMs(std::int64_t frames) const {
  return frames * 1000 / pcmFormat.sampleRate;
}

int PcmStream::write(const std::int16_t* pcm, int count, std::int64_t firstFrame,
                     std::uint32_t epoch) {
  return ring.write(pcm, count, firstFrame, epoch);
}

int PcmStream::writeLive(const std::int16_t* pcm, int count, std::int64_t firstFrame,
                         std::uint32_t& epoch) {
  // Raising the epoch frees no room by itself: the old frames leave at a later pull, so the write
  // below may still take fewer than count.
  if (ring.space() < count) {
    // Only when no seek has started a newer epoch meanwhile: that one
    // drops the old frames itself, and its frames must keep their epoch.
    std::uint32_t expected = epoch;
    if (currentEpoch.compare_exchange_strong(expected, epoch + 1, std::memory_order_acq_rel)) {
      ++epoch;
    }
  }
  return ring.write(pcm, count, firstFrame, epoch);
}

void PcmStream::markDecodedToEnd(std::uint32_t epoch) {
  endEpoch.store(epoch, std::memory_order_release);
}

std::uint32_t PcmStream::startSeek(std::int64_t targetMs) {
  // The target goes in before the epoch, so a reader that sees the new epoch never gets the
  // previous target.
  seekTargetMs.store(targetMs, std::memory_order_release);
  return currentEpoch.fetch_add(1, std::memory_order_acq_rel) + 1;
}

void PcmStream::setFlowing(bool flowing) { isFlowing.store(flowing, std::memory_order_release); }

bool PcmStream::drained() const {
  // The initial -1 equals no unsigned epoch, and an end marked before a seek stops counting once
  // the epoch moves on.
  return endEpoch.load(std::memory_order_acquire) == static_cast<std::int64_t>(epoch()) &&
         ring.available() == 0;
}

std::int64_t PcmStream::positionMs() const {
  if (takenEpoch.load(std::memory_order_acquire) != epoch()) {
    return seekTargetMs.load(std::memory_order_acquire);
  }
  return framesToMs(takenFrame.load(std::memory_order_acquire));
}

int PcmStream::pull(std::int16_t* out, int frames, std::int64_t* positionMs, int volumePercent) {
  if (!flowing() || out == nullptr || frames <= 0) return 0;
  const std::uint32_t wanted = epoch();
  if (cushionFrames > 0 && (!cushioned || cushionEpoch != wanted)) {
    // Counts frames of older epochs too: a bound, not an exact measure,
    // and the wait ends at the end of the track all the same.
    const bool atEnd = endEpoch.load(std::memory_order_acquire) == static_cast<std::int64_t>(wanted);
    if (ring.available() < cushionFrames && !atEnd) {
      ring.read(out, 0, wanted);  // drops what predates the seek
      return 0;
    }
    cushioned = true;
    cushionEpoch = wanted;
  }
  const PcmRing::Taken taken = ring.read(out, frames, wanted);
  if (taken.frames == 0) return 0;
  scaleSamples(out, static_cast<std::size_t>(taken.frames) * pcmFormat.channels, volumePercent);
  // Stored before its epoch, so positionMs cannot pair a new epoch with a frame taken before it.
  takenFrame.store(taken.firstFrame + taken.frames, std::memory_order_release);
  takenEpoch.store(taken.epoch, std::memory_order_release);
  // The first frame's time, not the end's: 441 frames from frame 44100 at 44100 Hz give 1000 ms
  // here and 1010 ms from positionMs.
  if (positionMs != nullptr) *positionMs = framesToMs(taken.firstFrame);
  return taken.frames;
}

}  // namespace velvo_audio
