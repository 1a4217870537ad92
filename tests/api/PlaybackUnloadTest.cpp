// The library unloaded after playback: load, play, Destroy (during the
// track, after stopMusic, after its end, while paused), waitUntilIdle and
// dlclose, cycle after cycle in one process, which stays alive with no
// thread of the library afterwards. Runs velvo_playback_unload_host as a
// child on a generated track.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "support/WavWriter.h"

namespace {

// The host waits, after its last dlclose, until its threads are back to
// what it had before the first load (GStreamer's pooled streaming threads
// end by themselves some seconds later), a minute at most. A measurement
// run sets VELVO_UNLOAD_CYCLES=100 and VELVO_UNLOAD_STAY_MS=60000.
std::string fromEnvironment(const char* name, const char* fallback) {
  const char* given = std::getenv(name);
  return given != nullptr && *given != '\0' ? given : fallback;
}

TEST(PlaybackUnload, TracksLeftPlayingStoppedEndedOrPausedNeverOutliveTheUnload) {
  velvo_test::TempDir work;
  const std::filesystem::path music = work.path() / "music";
  std::filesystem::create_directories(music);
  ASSERT_TRUE(velvo_test::writeWavTone(music / "1001.wav", 1.0));
  const std::string cycles = fromEnvironment("VELVO_UNLOAD_CYCLES", "12");
  velvo_test::ChildProcess host(VELVO_PLAYBACK_UNLOAD_HOST,
                                {VELVO_LIBRARY_FILE, work.text(), cycles,
                                 "60000"},
                                {{"VELVO_AUDIO_SINK", "fakesink sync=true"},
                                 {"VELVO_UNLOAD_STAY_MS", fromEnvironment("VELVO_UNLOAD_STAY_MS", "0")},
                                 // Libraries unloaded leave what they never free
                                 // (GStreamer's and GLib's types) unreachable.
                                 {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=0"}});
  const int exitCode = host.finish();
  EXPECT_EQ(exitCode, 0) << host.output() << host.errors();
  int played = -1, before = -1, after = -1, ran = -1;
  ASSERT_EQ(std::sscanf(host.output().c_str(), "cycles %d played %d threads before %d after %d", &ran,
                        &played, &before, &after),
            4)
      << host.output() << host.errors();
  EXPECT_EQ(played, std::stoi(cycles));
  EXPECT_EQ(after, before) << "threads of the library left after the unload";
}

}  // namespace
