#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <velvomusic/host/StringConvert.h>

#include "platform/MciCommand.h"
#include "support/NotificationWindow.h"
#include "support/TempDir.h"
#include "support/WavWriter.h"

// The command sequences that the player sends, with what the playback
// device answers and notifies for each. One table for both systems: on
// Windows it is the system's multimedia command interface (its waveaudio
// device for WAV files), on POSIX systems our own device, which answers as
// that one does.

namespace {

using namespace std::chrono_literals;
using velvo_test::Notified;
using velvo_test::NotificationWindow;

// Error codes of the command interface.
constexpr std::uint32_t kFileNotFound = 275;
constexpr std::uint32_t kExtensionNotFound = 281;
constexpr std::uint32_t kInvalidDeviceName = 263;
constexpr std::uint32_t kDuplicateAlias = 289;
constexpr std::uint32_t kNonapplicableFunction = 302;

// One step: send a command (with "$" replaced by the quoted file path,
// and a window when `window` is 1 or 2), or wait until `waitFor`
// notifications have arrived in all.
struct Step {
  const char* command;
  int window;
  std::uint32_t answer;
  const char* reply;  // the reply of a status query; null for none checked
  std::size_t waitFor;
};

Step send(const char* command, std::uint32_t answer = 0, int window = 0) {
  return {command, window, answer, nullptr, 0};
}
Step query(const char* command, const char* reply) { return {command, 0, 0, reply, 0}; }
Step waitFor(std::size_t count) { return {nullptr, 0, 0, nullptr, count}; }

struct Heard {
  int window;
  Notified status;
};

struct Sequence {
  const char* name;
  const char* file;  // in the test's folder; "tone.wav" and "tone.xyz" hold a 1 s tone
  std::vector<Step> steps;
  std::vector<Heard> heard;  // in order, after every step has run
};

const Sequence kSequences[] = {
    {"a second open of the alias is refused",
     "tone.wav",
     {send("open $ alias MusicInput"), send("open $ alias MusicInput", kDuplicateAlias),
      query("status MusicInput length", "1000"), send("close MusicInput")},
     {}},
    {"length and position in milliseconds",
     "tone.wav",
     {send("open $ alias MusicInput"), query("status MusicInput length", "1000"),
      query("status MusicInput position", "0"), send("close MusicInput")},
     {}},
    {"a track played with notify ends successfully",
     "tone.wav",
     {send("open $ alias MusicInput"), send("play MusicInput notify", 0, 1), waitFor(1),
      query("status MusicInput position", "1000"), send("close MusicInput")},
     {{1, Notified::Successful}}},
    // The waveaudio device has no resume after a stop; a play continues
    // from where the stop left the track, and its notify arms the
    // notification again.
    {"a stop aborts the notification and resume is refused after it",
     "tone.wav",
     {send("open $ alias MusicInput"), send("play MusicInput notify", 0, 1), send("stop MusicInput"),
      waitFor(1), send("resume MusicInput", kNonapplicableFunction), send("play MusicInput notify", 0, 1),
      waitFor(2), query("status MusicInput position", "1000"), send("close MusicInput")},
     {{1, Notified::Aborted}, {1, Notified::Successful}}},
    {"close aborts the notification of a playing track",
     "tone.wav",
     {send("open $ alias MusicInput"), send("play MusicInput notify", 0, 1), send("close MusicInput"),
      waitFor(1)},
     {{1, Notified::Aborted}}},
    {"a second play supersedes the first one's notification",
     "tone.wav",
     {send("open $ alias MusicInput"), send("play MusicInput notify", 0, 1),
      send("play MusicInput notify", 0, 2), waitFor(2), send("close MusicInput")},
     {{1, Notified::Aborted}, {2, Notified::Successful}}},
    {"a stop of a track not playing, and resume only of a playing one",
     "tone.wav",
     {send("open $ alias MusicInput"), send("stop MusicInput"), send("resume MusicInput", kNonapplicableFunction),
      send("play MusicInput", 0, 1), send("resume MusicInput"), send("stop MusicInput"), send("stop MusicInput"),
      send("close MusicInput")},
     {}},
    // A name that is no open alias is taken for a file to open, and a name
    // without an extension names no device; only close refuses the alias.
    {"a missing file does not open, and its alias is unknown",
     "missing.wav",
     {send("open $ alias MusicInput", kFileNotFound), send("play MusicInput notify", kExtensionNotFound, 1),
      send("play MusicInput", kExtensionNotFound), send("stop MusicInput", kExtensionNotFound),
      send("resume MusicInput", kExtensionNotFound), send("status MusicInput length", kExtensionNotFound),
      send("close MusicInput", kInvalidDeviceName)},
     {}},
    {"a file of an unknown extension does not open",
     "tone.xyz",
     {send("open $ alias MusicInput", kExtensionNotFound), send("close MusicInput", kInvalidDeviceName)},
     {}},
};

std::wstring commandText(const char* command, const std::string& path) {
  std::string text = command;
  const auto at = text.find('$');
  if (at != std::string::npos) text.replace(at, 1, "\"" + path + "\"");
  return util::stringToWString(text);
}

// Waits until the two windows have heard `count` notifications together.
bool waitForAll(NotificationWindow (&windows)[2], std::size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (windows[0].snapshot().size() + windows[1].snapshot().size() < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

TEST(PlaybackSequence, DeviceAnswersAndNotifiesAsTheTableSays) {
  velvo_test::TempDir dir;
  ASSERT_TRUE(velvo_test::writeWavTone(dir.path() / "tone.wav", 1.0));
  ASSERT_TRUE(velvo_test::writeWavTone(dir.path() / "tone.xyz", 1.0));
  for (const Sequence& sequence : kSequences) {
    SCOPED_TRACE(sequence.name);
    NotificationWindow windows[2];
    const std::string path = dir.slashed() + sequence.file;
    for (const Step& step : sequence.steps) {
      if (step.command == nullptr) {
        EXPECT_TRUE(waitForAll(windows, step.waitFor)) << "waiting for " << step.waitFor << " notifications";
        continue;
      }
      const std::wstring command = commandText(step.command, path);
      HWND window = step.window == 0 ? nullptr : windows[step.window - 1].handle();
      wchar_t reply[255] = {};
      const std::uint32_t answer = velvo_platform::sendPlaybackCommand(command.c_str(), reply, 255, window);
      EXPECT_EQ(answer, step.answer) << step.command;
      if (step.reply != nullptr && answer == 0) {
        EXPECT_EQ(util::stringToWString(step.reply), std::wstring(reply)) << step.command;
      }
    }
    // Whatever a failed step left open; late notifications show up meanwhile.
    velvo_platform::sendPlaybackCommand(L"close MusicInput", nullptr, 0, nullptr);
    std::this_thread::sleep_for(100ms);
    std::vector<Heard> heard;
    std::vector<NotificationWindow::Entry> all[2] = {windows[0].snapshot(), windows[1].snapshot()};
    for (int w = 0; w < 2; ++w) {
      for (const auto& entry : all[w]) {
        EXPECT_EQ(entry.window, windows[w].handle());
        heard.push_back({w + 1, entry.status});
      }
    }
    // Window 1's notifications first, then window 2's: the order across
    // windows is not compared, only within each window.
    EXPECT_EQ(heard.size(), sequence.heard.size());
    for (std::size_t i = 0; i < heard.size() && i < sequence.heard.size(); ++i) {
      EXPECT_EQ(heard[i].window, sequence.heard[i].window) << "notification " << i;
      EXPECT_EQ(heard[i].status, sequence.heard[i].status) << "notification " << i;
    }
  }
}

}  // namespace
