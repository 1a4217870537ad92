// The demo host: sets a work directory, creates a wrapper, writes a short
// generated tone into the track cache, plays it with a tick callable,
// pauses and resumes, prints length and position, stops and exits.
//
// Audio goes to the sink named by VELVO_AUDIO_SINK (a GStreamer pipeline
// description, default "autoaudiosink"); --sink sets it for this run. On a
// machine without a sound card use --sink "fakesink sync=true", which keeps
// real time and plays nowhere.
#include <velvomusic/api/VelvoMusicWrapper.h>
#include <velvomusic/platform/PlaybackNotification.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace {

// A mono 16-bit PCM WAV file holding `seconds` of a 440 Hz tone.
bool writeTone(const std::string& path, double seconds) {
  const std::uint32_t rate = 22050;
  const auto samples = static_cast<std::uint32_t>(seconds * rate);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  auto put = [&out](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
  };
  out.write("RIFF", 4);
  put(36 + samples * 2, 4);
  out.write("WAVEfmt ", 8);
  put(16, 4);
  put(1, 2);  // PCM
  put(1, 2);  // mono
  put(rate, 4);
  put(rate * 2, 4);
  put(2, 2);
  put(16, 2);
  out.write("data", 4);
  put(samples * 2, 4);
  for (std::uint32_t i = 0; i < samples; ++i) {
    const double value = 6000.0 * std::sin(2.0 * 3.14159265358979 * 440.0 * i / rate);
    put(static_cast<std::uint16_t>(static_cast<std::int16_t>(value)), 2);
  }
  return static_cast<bool>(out);
}

void sleepMs(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "Velvo music demo host: plays a generated tone from the track cache.\n"
      "The audio sink is the GStreamer description in VELVO_AUDIO_SINK (default\n"
      "autoaudiosink). Without a sound card use --sink \"fakesink sync=true\";\n"
      "scripts/demo.sh sets that when VELVO_AUDIO_SINK is not set."};
  std::string workDir;
  std::string sink;
  double seconds = 3.0;
  app.add_option("--work-dir", workDir, "Folder that holds the track cache")->required();
  app.add_option("--sink", sink, "Audio sink for this run (overrides VELVO_AUDIO_SINK)");
  app.add_option("--seconds", seconds, "Length of the generated tone")->check(CLI::Range(1.0, 30.0));
  CLI11_PARSE(app, argc, argv);
  if (!sink.empty()) ::setenv("VELVO_AUDIO_SINK", sink.c_str(), 1);

  VelvoMusicWrapper::setWorkDirectory(workDir);
  VelvoMusicWrapper* wrapper = VelvoMusicWrapper::Create();
  std::printf("music directory: %s\n", VelvoMusicWrapper::workDirectory().c_str());

  const std::int64_t id = 1;
  const std::string track = VelvoMusicWrapper::workDirectory() + std::to_string(id) + ".wav";
  if (!writeTone(track, seconds)) {
    std::printf("cannot write %s\n", track.c_str());
    VelvoMusicWrapper::Destroy(wrapper);
    return 1;
  }
  std::printf("track %lld cached: %s\n", static_cast<long long>(id),
              wrapper->localMusicPath(id, "wav").c_str());

  // The end of the track arrives on the library's notification thread.
  VelvoWindow window;
  window.onPlaybackEnd = [](HWND, PlaybackNotifyStatus status) {
    std::printf("notification: status %u\n", static_cast<unsigned>(status));
  };
  const PlayResult result = wrapper->playMusic(
      id, "wav",
      [](std::int64_t tickId) {
        std::printf("tick: track %lld\n", static_cast<long long>(tickId));
        return false;
      },
      &window);
  if (result != PlayResult::Started) {
    std::printf("play failed (result %u)\n", static_cast<unsigned>(result));
    VelvoMusicWrapper::Destroy(wrapper);
    return 1;
  }
  std::printf("playing: length %d ms\n", wrapper->musicLength());
  sleepMs(1500);
  std::printf("position %d ms\n", wrapper->musicPosition());
  std::printf("pause: %s\n", wrapper->pauseMusic() ? "ok" : "failed");
  sleepMs(1000);
  std::printf("paused at %d ms\n", wrapper->musicPosition());
  std::printf("resume: %s\n", wrapper->resumeMusic() ? "ok" : "failed");
  sleepMs(1000);
  std::printf("position %d ms of %d ms\n", wrapper->musicPosition(), wrapper->musicLength());
  std::printf("stop: %s\n", wrapper->stopMusic() ? "ok" : "failed");
  sleepMs(200);  // lets the stop's notification print before exit
  VelvoMusicWrapper::Destroy(wrapper);
  return 0;
}
