#pragma once

#include <cstdint>
#include <functional>

// Where the music a wrapper plays goes, and in which form a host takes it
// for its own mixer.

// Chosen with setMusicOutput before playMusic; kept for every track after.
enum class MusicOutput : std::uint8_t {
  Local = 0,    // the playback device plays it on this machine (the default)
  Publish = 1,  // decoded for the host only (readMusicPcm or the PCM callable), no sound of ours
  Both = 2,     // our sound and the host's PCM, from one decode, in step
};

// The form of the PCM a host takes: signed 16-bit samples, interleaved
// when there are two channels.
struct PcmFormat {
  int sampleRate = 48000;  // 8000 to 48000 frames per second
  int channels = 2;        // 1 or 2
};

// The host's PCM callable: (track id, `frames` frames of the format set,
// the track position of the first frame in milliseconds). Called with 10 ms
// chunks in real time on a library thread while a Publish or Both track
// plays; `pcm` is valid during the call only.
using PcmCallback = std::function<void(std::int64_t id, const std::int16_t* pcm, int frames,
                                       std::int64_t positionMs)>;
