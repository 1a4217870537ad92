#include "audio/PcmPlaybackDevice.h"

#include <chrono>
#include <utility>

#include "audio/DeviceErrors.h"

namespace velvo_audio {
namespace {

// The notification statuses of the system's interface.
constexpr unsigned kSuccessful = 1;
constexpr unsigned kSuperseded = 2;
constexpr unsigned kAborted = 4;
constexpr unsigned kFailure = 8;

// What the decoder stays ahead of the host by, at most.
constexpr int kBufferMilliseconds = 200;
// With our sound, what the host's PCM lags behind it by at the start and
// after a seek: the decoder hands over buffers of about 20 ms in real
// time, and every 10 ms pull should find a whole chunk.
constexpr int kSoundCushionMilliseconds = 60;
// How long the end of our sound waits for a host that takes nothing.
constexpr std::chrono::milliseconds kTailWait(250);

}  // namespace

PcmPlaybackDevice::PcmPlaybackDevice(std::shared_ptr<PcmStream> stream, bool withSound)
    : pcm(std::move(stream)), sound(withSound) {}

std::uint32_t PcmPlaybackDevice::open(const std::string& path, const PcmFormat& format,
                                      bool withSound, std::unique_ptr<PcmPlaybackDevice>& device,
                                      std::string& reason,
                                      std::shared_ptr<velvo_platform::ArrivingFile> arriving) {
  try {
    device.reset(new PcmPlaybackDevice(std::make_shared<PcmStream>(format, kBufferMilliseconds,
                                                                   withSound ? kSoundCushionMilliseconds : 0), withSound));
  } catch (...) {
    reason = "no memory";
    return device_error::kOutOfMemory;
  }
  velvo_platform::AudioDecoderOptions options;
  options.path = path;
  options.sampleRate = format.sampleRate;
  options.channels = format.channels;
  options.withSound = withSound;
  options.arriving = arriving;
  device->arriving = std::move(arriving);
  velvo_platform::DecoderRefusal refusal = velvo_platform::DecoderRefusal::NoResources;
  device->decoder = velvo_platform::openAudioDecoder(options, *device, refusal, reason);
  if (device->decoder) return 0;
  device.reset();
  switch (refusal) {
    case velvo_platform::DecoderRefusal::MissingFile: return device_error::kFileNotFound;
    case velvo_platform::DecoderRefusal::CannotDecode: return device_error::kInvalidFile;
    case velvo_platform::DecoderRefusal::NoSound: return device_error::kCannotLoadDriver;
    case velvo_platform::DecoderRefusal::NoResources: break;
  }
  return device_error::kOutOfMemory;
}

PcmPlaybackDevice::~PcmPlaybackDevice() {
  std::function<void(unsigned)> ended;
  {
    std::lock_guard<std::mutex> guard(lock);
    ended = takePendingLocked();
  }
  pcm->setFlowing(false);
  // No sink call comes after this.
  decoder.reset();
  if (ended) ended(kAborted);
}

std::function<void(unsigned)> PcmPlaybackDevice::takePendingLocked() {
  std::function<void(unsigned)> taken = std::move(pending);
  pending = nullptr;
  return taken;
}

void PcmPlaybackDevice::halt() {
  pcm->setFlowing(false);
  decoder->setSoundRunning(false);
}

std::uint32_t PcmPlaybackDevice::play(std::function<void(unsigned)> end, bool repeat) {
  std::function<void(unsigned)> previous;
  unsigned previousStatus = kAborted;
  {
    std::lock_guard<std::mutex> guard(lock);
    previousStatus = paused ? kSuperseded : kAborted;
    previous = takePendingLocked();
    pending = std::move(end);
    soundDone = false;
    if (atEnd) {
      // A play after the end starts again from the top.
      decoder->seek(0, pcm->startSeek(0));
      atEnd = false;
    }
    playing = true;
    paused = false;
  }
  decoder->setRepeat(repeat);
  pcm->setFlowing(true);
  decoder->setSoundRunning(true);
  if (previous) previous(previousStatus);
  failIfBroken();
  return 0;
}

void PcmPlaybackDevice::failIfBroken() {
  bool isBroken = false;
  {
    std::lock_guard<std::mutex> guard(lock);
    isBroken = broken;
  }
  if (isBroken) finish(kFailure, false);
}

std::uint32_t PcmPlaybackDevice::stop() {
  std::function<void(unsigned)> previous;
  {
    std::lock_guard<std::mutex> guard(lock);
    previous = takePendingLocked();
    playing = false;
    paused = false;
  }
  halt();
  if (previous) previous(kAborted);
  return 0;
}

std::uint32_t PcmPlaybackDevice::pause() {
  {
    std::lock_guard<std::mutex> guard(lock);
    if (!playing) return device_error::kNonapplicableFunction;
    playing = false;
    paused = true;
  }
  halt();
  return 0;
}

std::uint32_t PcmPlaybackDevice::resume() {
  {
    std::lock_guard<std::mutex> guard(lock);
    if (playing) return 0;
    if (!paused) return device_error::kNonapplicableFunction;
    playing = true;
    paused = false;
  }
  pcm->setFlowing(true);
  decoder->setSoundRunning(true);
  failIfBroken();
  return 0;
}

std::uint32_t PcmPlaybackDevice::seek(std::int64_t milliseconds) {
  if (milliseconds < 0) milliseconds = 0;
  const std::int64_t length = decoder->lengthMs();
  if (length > 0 && milliseconds > length) return device_error::kOutOfRange;
  std::function<void(unsigned)> previous;
  {
    std::lock_guard<std::mutex> guard(lock);
    previous = takePendingLocked();
    playing = false;
    paused = false;
    atEnd = false;
    soundDone = false;
  }
  halt();
  decoder->seek(milliseconds, pcm->startSeek(milliseconds));
  if (previous) previous(kAborted);
  return 0;
}

std::uint32_t PcmPlaybackDevice::seekToEnd() { return seek(decoder->lengthMs()); }

std::uint32_t PcmPlaybackDevice::setVolume(int permille) {
  if (permille < 0 || permille > 1000) return device_error::kOutOfRange;
  decoder->setSoundVolume(permille / 10);
  return 0;
}

std::int64_t PcmPlaybackDevice::lengthMs() { return decoder->lengthMs(); }

std::int64_t PcmPlaybackDevice::positionMs() {
  {
    std::lock_guard<std::mutex> guard(lock);
    if (atEnd) return decoder->lengthMs();
  }
  if (sound) {
    const std::int64_t position = decoder->soundPositionMs();
    if (position >= 0) return position;
  }
  return pcm->positionMs();
}

std::string PcmPlaybackDevice::mode() {
  std::lock_guard<std::mutex> guard(lock);
  return playing ? "playing" : paused ? "paused" : "stopped";
}

std::int64_t PcmPlaybackDevice::bufferedMs() {
  const std::int64_t length = decoder->lengthMs();
  const std::int64_t position = positionMs();
  const std::int64_t rest = length > position ? length - position : 0;
  if (!arriving || arriving->whole()) return rest;
  const std::int64_t bytes = arriving->length();
  if (length <= 0 || bytes <= 0) return 0;
  // The byte of the position, at the track's mean rate.
  const auto at = static_cast<std::int64_t>(static_cast<double>(bytes) * static_cast<double>(position) /
                                            static_cast<double>(length));
  const auto ahead = static_cast<std::int64_t>(static_cast<double>(arriving->arrivedFrom(at)) *
                                               static_cast<double>(length) / static_cast<double>(bytes));
  return ahead < rest ? ahead : rest;
}

int PcmPlaybackDevice::offer(const std::int16_t* frames, int count, std::int64_t firstFrame,
                             std::uint32_t& epoch) {
  return sound ? pcm->writeLive(frames, count, firstFrame, epoch)
               : pcm->write(frames, count, firstFrame, epoch);
}

void PcmPlaybackDevice::decodedToEnd(std::uint32_t epoch) { pcm->markDecodedToEnd(epoch); }

void PcmPlaybackDevice::soundEnded() {
  std::lock_guard<std::mutex> guard(lock);
  if (playing && !soundDone) {
    soundDone = true;
    soundDoneAt = std::chrono::steady_clock::now();
  }
}

void PcmPlaybackDevice::failed(const std::string&) {
  {
    // A track that fails while it does not play (paused, or before its
    // first play: a streamed one whose download fails) fails at its next
    // play or resume.
    std::lock_guard<std::mutex> guard(lock);
    broken = true;
  }
  finish(kFailure, false);
}

void PcmPlaybackDevice::idle() {
  // Without sound, the end comes when the host has taken the last frame.
  // With it, once the sound has ended and the host has taken what it lags
  // behind by, or a while later if it takes nothing.
  if (!sound) {
    if (pcm->flowing() && pcm->drained()) finish(kSuccessful, true);
    return;
  }
  bool ended = false;
  {
    std::lock_guard<std::mutex> guard(lock);
    ended = soundDone && (pcm->drained() || std::chrono::steady_clock::now() - soundDoneAt > kTailWait);
  }
  if (ended) finish(kSuccessful, true);
}

void PcmPlaybackDevice::finish(unsigned status, bool reachedEnd) {
  std::function<void(unsigned)> ended;
  {
    std::lock_guard<std::mutex> guard(lock);
    if (!playing) return;
    ended = takePendingLocked();
    playing = false;
    paused = false;
    soundDone = false;
    if (reachedEnd) atEnd = true;
    pcm->setFlowing(false);
  }
  if (ended) ended(status);
}

}  // namespace velvo_audio
