#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include <velvomusic/api/VelvoMusicWrapper.h>

#include "api/VelvoMusicWrapperImpl.h"
#include "support/Eventually.h"
#include "support/Mp3Tone.h"
#include "support/NotificationWindow.h"
#include "support/TempDir.h"
#include "support/WavWriter.h"

namespace {

using namespace std::chrono_literals;
using velvo_test::Notified;

// What pause and resume do to the device, seen through the position the
// host reads and the notification its window hears: a pause that rewound,
// ran on or ended the notification would show here.
TEST(PausedPosition, APausedTrackKeepsItsPlaceAndTheHostHearsItsEnd) {
  struct Case {
    const char* format;
    double seconds;
    // The most the position may have moved on past the pause when it is
    // first read beyond it:
    // Windows' waveaudio device under Wine plays about four times too fast
    // on a silent sound device (hence also the longer WAV, still playing
    // at the pause there).
    int maxAdvance;
  } const cases[] = {{"wav", 4.0, 2500}, {"mp3", 2.0, 600}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    velvo_test::TempDir dir;
    VelvoMusicWrapper::setWorkDirectory(dir.text());
    VelvoMusicWrapper* wrapper = VelvoMusicWrapper::Create();
    const std::string path = VelvoMusicWrapperImpl::cacheFilePath(21, c.format);
    ASSERT_TRUE(std::string(c.format) == "wav" ? velvo_test::writeWavTone(path, c.seconds)
                                               : velvo_test::copyMp3Tone(path));
    velvo_test::NotificationWindow window;
    ASSERT_EQ(wrapper->playMusic(21, c.format, window.handle()), PlayResult::Started);
    EXPECT_NEAR(wrapper->musicLength(), c.seconds * 1000, 100) << "known as soon as it plays";
    // Paused once it has played a while: 300 ms at least (Wine's waveaudio,
    // paused at its very start, still moves on by a block), and until its
    // position shows it (a loaded machine starts late).
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(velvo_test::eventually([&] { return wrapper->musicPosition() >= 100; })) << "never played";
    ASSERT_TRUE(wrapper->pauseMusic());
    const int paused = wrapper->musicPosition();
    EXPECT_GT(paused, 0);
    std::this_thread::sleep_for(1000ms);
    EXPECT_NEAR(wrapper->musicPosition(), paused, 30) << "the position must not move while paused";

    ASSERT_TRUE(wrapper->resumeMusic());
    // Playing again, on from where it paused: every reading at or past the
    // pause (a rewind would show below it) until one is well past it.
    int resumed = paused;
    const bool movedOn = velvo_test::eventually([&] {
      resumed = wrapper->musicPosition();
      EXPECT_GE(resumed, paused - 30) << "rewound at the resume";
      return resumed > paused + 100;
    });
    EXPECT_TRUE(movedOn) << "never played on from " << paused << ": " << resumed;
    EXPECT_LE(resumed, paused + c.maxAdvance) << "not from the start";
    const auto heard = window.waitFor(1, 60s);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].status, Notified::Successful);
    EXPECT_TRUE(wrapper->stopMusic());
    VelvoMusicWrapper::Destroy(wrapper);
  }
}

}  // namespace
