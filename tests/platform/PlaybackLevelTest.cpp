#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <velvomusic/host/StringConvert.h>

#include "platform/MciCommand.h"
#include "platform/OutputVolume.h"
#include "support/Mp3Tone.h"
#include "support/NotificationWindow.h"
#include "support/TempDir.h"
#include "support/WavWriter.h"

// The level our device puts out at each volume, measured on what its sink
// writes: the sink is a file of raw 16-bit samples (VELVO_AUDIO_SINK, set
// by each test), so the whole track is decoded as fast as it goes.

namespace {

using namespace std::chrono_literals;

std::uint32_t send(const std::string& command, HWND window = nullptr) {
  return velvo_platform::sendPlaybackCommand(util::stringToWString(command).c_str(), nullptr, 0, window);
}

// Root mean square of the 16-bit samples in `path`; -1 when unreadable.
double rootMeanSquare(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 2) return -1;
  double sum = 0;
  const std::size_t samples = bytes.size() / 2;
  for (std::size_t i = 0; i < samples; ++i) {
    const auto low = static_cast<unsigned char>(bytes[2 * i]);
    const auto high = static_cast<unsigned char>(bytes[2 * i + 1]);
    const auto value = static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
    sum += static_cast<double>(value) * value;
  }
  return std::sqrt(sum / samples);
}

struct Level {
  const char* file;
  int percent;
  // How the volume is given: setaudio for the MP3's device, the process's
  // output for WAV's, which has no volume command.
  bool setaudio;
};

TEST(PlaybackLevel, TheOutputScalesWithTheVolume) {
  velvo_test::TempDir dir;
  ASSERT_TRUE(velvo_test::writeWavTone(dir.path() / "tone.wav", 1.0));
  ASSERT_TRUE(velvo_test::copyMp3Tone(dir.path() / "tone.mp3"));
  const Level kLevels[] = {{"tone.wav", 100, false}, {"tone.wav", 50, false}, {"tone.wav", 0, false},
                           {"tone.mp3", 100, true},  {"tone.mp3", 50, true},  {"tone.mp3", 0, true}};
  double full[2] = {0, 0};
  for (const Level& level : kLevels) {
    SCOPED_TRACE(std::string(level.file) + " at " + std::to_string(level.percent));
    const auto output = dir.path() / (std::string(level.file) + "." + std::to_string(level.percent) + ".raw");
    const std::string sink =
        "audioconvert ! audio/x-raw,format=S16LE,channels=1 ! filesink location=\"" + output.string() + "\"";
    ASSERT_EQ(setenv("VELVO_AUDIO_SINK", sink.c_str(), 1), 0);
    velvo_platform::setOutputVolume(level.setaudio ? 100 : level.percent);
    velvo_test::NotificationWindow window;
    ASSERT_EQ(send("open \"" + dir.slashed() + level.file + "\" alias MusicInput"), 0u);
    if (level.setaudio) {
      ASSERT_EQ(send("setaudio MusicInput volume to " + std::to_string(level.percent * 10)), 0u);
    }
    ASSERT_EQ(send("play MusicInput notify", window.handle()), 0u);
    EXPECT_EQ(window.waitFor(1, 60s).size(), 1u);
    EXPECT_EQ(send("close MusicInput"), 0u);
    const double rms = rootMeanSquare(output);
    ASSERT_GE(rms, 0);
    double& reference = full[level.setaudio ? 1 : 0];
    if (level.percent == 100) reference = rms;
    std::printf("level %s at %d%%: RMS %.1f (%.3f of full)\n", level.file, level.percent, rms,
                reference > 0 ? rms / reference : 0.0);
    ASSERT_GT(reference, 1000) << "the tone is heard at full volume";
    EXPECT_NEAR(rms / reference, level.percent / 100.0, 0.01);
  }
  velvo_platform::setOutputVolume(100);
  unsetenv("VELVO_AUDIO_SINK");
}

}  // namespace
