/*
 * Runs a worker thread that takes audio chunks from one callback and passes them to another on a
 * 10 ms beat. The owner's start launches run on a new thread; stop sets the shared flag, wakes the
 * wait and joins, and start goes through stop first, so two workers never overlap.
 */
#include "audio/PcmPusher.h"

#include <chrono>
#include <utility>
#include <vector>

namespace velvo_audio {

PcmPusher::~PcmPusher() { stop(); }

bool PcmPusher::start(int framesPerChunk, int channels, Take take, Deliver deliver) {
  stop();
  try {
    {
      std::lock_guard<std::mutex> lock(guard);
      stopping = false;
    }
    worker = velvo_platform::LibraryThread(
        [this, framesPerChunk, channels, take = std::move(take), deliver = std::move(deliver)] {
          run(framesPerChunk, channels, take, deliver);
        });
  } catch (...) {
    return false;
  }
  return true;
}

void PcmPusher::stop() {
  if (!worker.joinable()) return;
  {
    // Set under the lock, so the worker cannot test the flag, miss the notification and sleep on.
    std::lock_guard<std::mutex> lock(guard);
    stopping = true;
  }
  wake.notify_all();
  worker.join();
}

void PcmPusher::run(int framesPerChunk, int channels, const Take& take, const Deliver& deliver) {
  using Clock = std::chrono::steady_clock;
  constexpr auto kChunk = std::chrono::milliseconds(10);
  std::vector<std::int16_t> chunk(static_cast<std::size_t>(framesPerChunk) * channels);
  Clock::time_point next = Clock::now();
  std::unique_lock<std::mutex> lock(guard);
  while (!stopping) {
    lock.unlock();
    std::int64_t position = 0;
    const int frames = take(chunk.data(), framesPerChunk, &position);
    if (frames > 0) {
      try {
        deliver(chunk.data(), frames, position);
      } catch (...) {
        // The host's exception must not end the pusher's thread.
      }
    }
    // A 35 ms deliver leaves next 25 ms behind, so the following waits return at once until the
    // beat is caught up.
    next += kChunk;
    const Clock::time_point now = Clock::now();
    if (now - next > std::chrono::milliseconds(100)) next = now;
    lock.lock();
    wake.wait_until(lock, next, [this] { return stopping; });
  }
}

}  // namespace velvo_audio
