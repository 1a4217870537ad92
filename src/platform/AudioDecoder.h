#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ArrivingFile.h"

namespace velvo_platform {

// Where a decoder hands its frames; implemented above this floor.
// Every call comes on the decoder's own thread.
class DecodedPcmSink {
 public:
  virtual ~DecodedPcmSink() = default;
  // Takes up to `count` frames (signed 16-bit, interleaved, in the
  // decoder's format), the first at track frame `firstFrame`, decoded after
  // the seek of `epoch`; returns how many it took without waiting. The
  // decoder offers the rest again a little later (Publish), or offers the
  // next frames (with sound: the sound sets the pace, nothing waits).
  virtual int offer(const std::int16_t* pcm, int count, std::int64_t firstFrame,
                    std::uint32_t& epoch) = 0;
  // The decoding of `epoch` reached the end of the track (not repeating).
  virtual void decodedToEnd(std::uint32_t epoch) = 0;
  // Our own sound played to the end of the track (not repeating).
  virtual void soundEnded() = 0;
  // Decoding or the sound failed while playing; `reason` says why.
  virtual void failed(const std::string& reason) = 0;
  // Called about every 10 ms while the decoder runs, for the sink's own
  // checks (has the host taken the last frame?).
  virtual void idle() = 0;
};

// What to decode and how.
struct AudioDecoderOptions {
  std::string path;  // UTF-8
  int sampleRate = 48000;
  int channels = 2;
  // Also play the decoded frames on the system's sound output, in step
  // with what the sink gets; paused until resume.
  bool withSound = false;
  // When set, the track is decoded from the bytes of a download as they
  // arrive (path then names the cache file it will become, for its
  // suffix); a read that waits holds the decoding, never ends the track.
  std::shared_ptr<ArrivingFile> arriving;
};

// How many bytes at the end of a file of this suffix ("mp3") this
// system's decoder reads before it decodes anything: the download asks
// for them first. 0: none (POSIX: always 0).
std::int64_t tailBytesFirst(const std::string& suffix);

// One track decoded into the sink on a library thread of the decoder's
// own, from the start; repeating from the start at each end when asked.
// Without sound, it decodes as fast as the sink takes frames; with sound,
// in real time, as the sound plays.
//
// Thread safety: the operations are called by one thread at a time (the
// device's command thread); the sink is called on the decoder's thread.
// The destructor stops and joins that thread: no sink call runs after it.
class AudioDecoder {
 public:
  virtual ~AudioDecoder() = default;
  // Starts or stops the sound (with sound only; nothing otherwise).
  virtual void setSoundRunning(bool running) = 0;
  // Decodes from `milliseconds` on; the frames after it carry `epoch`.
  // Done on the decoder's thread, soon after the call returns.
  virtual void seek(std::int64_t milliseconds, std::uint32_t epoch) = 0;
  // Whether an end starts the track again (no end is reported then).
  virtual void setRepeat(bool repeat) = 0;
  // The sound's volume, 0 to 100; the sink's frames are never scaled.
  // Before the sound first runs it holds from the track's first frame.
  virtual void setSoundVolume(int percent) = 0;
  // The track's length in milliseconds, 0 when unknown.
  virtual std::int64_t lengthMs() = 0;
  // Where the sound plays, in milliseconds; -1 without sound.
  virtual std::int64_t soundPositionMs() = 0;
};

// Why a decoder could not be opened.
enum class DecoderRefusal {
  MissingFile,   // no regular file at the path
  CannotDecode,  // not audio this system can decode
  NoSound,       // the sound output cannot be used (withSound)
  NoResources,   // no memory or no thread
};

// Opens and checks `options.path`, waiting a bounded time for the first
// decoded frames, and starts decoding into `sink`, which must outlive the
// decoder. Null, with `refusal` and `reason` (words for a person) saying
// why, when it cannot. Never throws.
std::unique_ptr<AudioDecoder> openAudioDecoder(const AudioDecoderOptions& options,
                                               DecodedPcmSink& sink, DecoderRefusal& refusal,
                                               std::string& reason);

}  // namespace velvo_platform
