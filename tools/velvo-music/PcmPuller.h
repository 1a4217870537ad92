#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

#include <velvomusic/api/VelvoMusicWrapper.h>

namespace velvo_cli {

// Pulls the playing track's PCM as a mixer would, 10 ms at a time at
// real-time pace, on a thread of its own, and writes what it pulled to a
// WAV file when given one. A Publish track moves only as it is pulled.
class PcmPuller {
 public:
  // Starts pulling from `music` in `format`; `path` empty: pulled and
  // dropped. False (`error` says why) when the file cannot be written.
  bool start(VelvoMusicWrapper& music, const PcmFormat& format, const std::string& path, std::string& error);
  // Stops pulling and completes the WAV file; true when it is whole.
  bool finish();
  ~PcmPuller();

  std::int64_t frames() const { return pulled.load(); }
  std::int64_t shortPulls() const { return shorts.load(); }

 private:
  void run(VelvoMusicWrapper& music);

  PcmFormat pcmFormat;
  std::FILE* file = nullptr;
  bool writeFailed = false;
  std::atomic<bool> stopping{false};
  std::atomic<std::int64_t> pulled{0};
  std::atomic<std::int64_t> shorts{0};
  std::thread worker;
};

}  // namespace velvo_cli
