#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <velvomusic/audio/PcmOutput.h>

#include "audio/PcmStream.h"
#include "platform/AudioDecoder.h"

namespace velvo_audio {

// One open track decoded for the host (and, in Both mode, played by our
// own sound from the same decode), answering the operations of the
// playback command interface as the system's devices do: a play owes one
// end notification, which a stop, a seek, a close or the next play ends
// (aborted; superseded for a play after a pause); a pause keeps it; a seek
// leaves the track stopped at its place. Without sound the host's pulls
// are the clock: the track ends when the host has taken its last frame,
// and the position is what it has taken; with sound, the sound's.
//
// Thread safety: the operations come from one thread at a time (the
// player's command thread); the decoder's thread calls the sink side. The
// fields both touch are guarded by `lock`, never held while a notification
// is posted or the decoder is destroyed. The stream is shared with the
// consumer, who needs no lock (see PcmStream).
class PcmPlaybackDevice : private velvo_platform::DecodedPcmSink {
 public:
  // Opens `path` (UTF-8) in `format`, with our own sound or without;
  // 0, or device_error's code (kFileNotFound, kInvalidFile,
  // kCannotLoadDriver, kOutOfMemory) with `reason` saying why.
  // With `arriving`, the track is decoded from the download's bytes as
  // they arrive (path names the cache file it becomes): the open waits for
  // nothing, and the length is known once the first bytes are decoded.
  static std::uint32_t open(const std::string& path, const PcmFormat& format, bool withSound,
                            std::unique_ptr<PcmPlaybackDevice>& device, std::string& reason,
                            std::shared_ptr<velvo_platform::ArrivingFile> arriving = nullptr);
  ~PcmPlaybackDevice() override;

  // `end` (may be empty) hears this play's end; `repeat` starts the track
  // again at each end, without a notification.
  std::uint32_t play(std::function<void(unsigned)> end, bool repeat);
  std::uint32_t stop();
  std::uint32_t pause();
  std::uint32_t resume();
  // To `milliseconds` (clamped below at 0); kOutOfRange past the length.
  std::uint32_t seek(std::int64_t milliseconds);
  std::uint32_t seekToEnd();
  // Our sound's volume, 0 to 1000 (permille).
  std::uint32_t setVolume(int permille);
  std::int64_t lengthMs();
  std::int64_t positionMs();
  // "playing", "paused" or "stopped".
  std::string mode();
  // How far ahead of the position the track's bytes reach, in
  // milliseconds: for a whole file, the rest of the track; for an arriving
  // one, the bytes arrived from the position on, at the track's rate.
  std::int64_t bufferedMs();

  const std::shared_ptr<PcmStream>& stream() const { return pcm; }

 private:
  PcmPlaybackDevice(std::shared_ptr<PcmStream> stream, bool withSound);

  int offer(const std::int16_t* frames, int count, std::int64_t firstFrame,
            std::uint32_t& epoch) override;
  void decodedToEnd(std::uint32_t epoch) override;
  void soundEnded() override;
  void failed(const std::string& reason) override;
  void idle() override;

  // Ends the pending notification with `status` and, unless `keepPlaying`,
  // stops the flow; the notification is posted after the lock.
  void finish(unsigned status, bool reachedEnd);
  // Ends the play that just began with a failure when the decoder failed
  // before it.
  void failIfBroken();
  // Takes the pending notification out; lock held.
  std::function<void(unsigned)> takePendingLocked();
  void halt();

  const std::shared_ptr<PcmStream> pcm;
  const bool sound;
  // Set by open before any other call; reset first by the destructor.
  std::unique_ptr<velvo_platform::AudioDecoder> decoder;
  // The download the track is read from; null for a whole file.
  std::shared_ptr<velvo_platform::ArrivingFile> arriving;

  // Guards the fields below; the command thread and the decoder's.
  std::mutex lock;
  std::function<void(unsigned)> pending;
  bool playing = false;
  bool paused = false;
  bool atEnd = false;
  // The decoder failed: every later play ends with a failure.
  bool broken = false;
  // Our sound reached its end (while playing), at soundDoneAt.
  bool soundDone = false;
  std::chrono::steady_clock::time_point soundDoneAt;
};

}  // namespace velvo_audio
