#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "platform/LibraryThreads.h"

namespace velvo_audio {

// A library thread that takes one chunk every 10 ms, in real time, and
// hands it on: `take(out, frames, positionMs)` fills `out` (room for
// `frames` frames of `channels` samples) and returns how many it copied;
// `deliver(pcm, frames, positionMs)` gets each chunk that holds any. The
// pace follows the steady clock: a late chunk is taken at once, and one
// more than 100 ms late restarts the pace from now.
//
// Thread safety: start and stop from one owner thread; take and deliver
// run on the pusher's thread only, never after stop has returned.
class PcmPusher {
 public:
  using Take = std::function<int(std::int16_t* out, int frames, std::int64_t* positionMs)>;
  using Deliver = std::function<void(const std::int16_t* pcm, int frames, std::int64_t positionMs)>;

  PcmPusher() = default;
  PcmPusher(const PcmPusher&) = delete;
  PcmPusher& operator=(const PcmPusher&) = delete;
  ~PcmPusher();

  // Stops a running pusher, then starts one with chunks of `framesPerChunk`
  // frames. False when no thread can start. Never throws.
  bool start(int framesPerChunk, int channels, Take take, Deliver deliver);
  // Ends the thread and waits for it; nothing if none runs.
  void stop();
  bool running() const { return worker.joinable(); }

 private:
  void run(int framesPerChunk, int channels, const Take& take, const Deliver& deliver);

  // Guards `stopping`; the owner and the pusher's thread.
  std::mutex guard;
  std::condition_variable wake;
  bool stopping = false;
  velvo_platform::LibraryThread worker;
};

}  // namespace velvo_audio
