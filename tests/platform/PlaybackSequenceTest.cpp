#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

#include <velvomusic/host/StringConvert.h>

#include "platform/MciCommand.h"
#include "support/Eventually.h"
#include "support/Mp3Tone.h"
#include "support/NotificationWindow.h"
#include "support/TempDir.h"
#include "support/WavWriter.h"

// The command sequences that the player sends, with what the playback
// device answers and notifies for each. One table for both systems: on
// Windows it is the system's multimedia command interface (its waveaudio
// device for WAV files, its mpegvideo device for MP3 files), on POSIX
// systems our own device, which answers as those do.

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
constexpr std::uint32_t kUnrecognizedCommand = 261;
constexpr std::uint32_t kBadInteger = 270;
constexpr std::uint32_t kMissingParameter = 273;
constexpr std::uint32_t kOutOfRange = 282;

// What a step checks of a status query's reply.
enum class Reply {
  Unchecked,
  Read,   // a number, remembered for the next check
  Exact,  // the text `reply`
  About,  // a number within `tolerance` of `value`
  // A number within `tolerance` of the last number read in the sequence
  // plus `value`.
  Later,
  // A number that moved on with the clock from the last number read: by
  // the time between the two readings, within `tolerance` (the reading is
  // taken somewhere between a query's sending and its reply).
  WithTime,
  // Read again until the number is above the last one read (a bound only a
  // hang reaches): every reading within `tolerance` below the last one, and
  // never further on than the time since the last reading allows.
  Advances,
  // Read again until the number falls well below the highest seen: a
  // position that started over.
  StartsOver,
};

// One step: send a command (with "$" replaced by the quoted file path,
// and a window when `window` is 1 or 2), wait until `waitFor`
// notifications have arrived in all, or let `idleMs` pass.
struct Step {
  const char* command;
  int window;
  std::uint32_t answer;
  Reply check;
  const char* reply;
  long value;
  long tolerance;
  std::size_t waitFor;
  int idleMs;
};

Step send(const char* command, std::uint32_t answer = 0, int window = 0) {
  return {command, window, answer, Reply::Unchecked, nullptr, 0, 0, 0, 0};
}
Step query(const char* command, const char* reply) {
  return {command, 0, 0, Reply::Exact, reply, 0, 0, 0, 0};
}
Step read(const char* command) { return {command, 0, 0, Reply::Read, nullptr, 0, 0, 0, 0}; }
Step about(const char* command, long value, long tolerance) {
  return {command, 0, 0, Reply::About, nullptr, value, tolerance, 0, 0};
}
Step later(const char* command, long advance, long tolerance) {
  return {command, 0, 0, Reply::Later, nullptr, advance, tolerance, 0, 0};
}
Step kept(const char* command, long tolerance) { return later(command, 0, tolerance); }
Step withTime(const char* command, long tolerance) {
  return {command, 0, 0, Reply::WithTime, nullptr, 0, tolerance, 0, 0};
}
Step advances(const char* command, long tolerance) {
  return {command, 0, 0, Reply::Advances, nullptr, 0, tolerance, 0, 0};
}
Step startsOver(const char* command) { return {command, 0, 0, Reply::StartsOver, nullptr, 0, 0, 0, 0}; }
Step waitFor(std::size_t count) { return {nullptr, 0, 0, Reply::Unchecked, nullptr, 0, 0, count, 0}; }
Step idle(int milliseconds) { return {nullptr, 0, 0, Reply::Unchecked, nullptr, 0, 0, 0, milliseconds}; }

struct Heard {
  int window;
  Notified status;
};

struct Sequence {
  const char* name;
  // In the test's folder: "tone.wav" and "tone.xyz" hold a 1 s tone,
  // "tone-3s.wav" a 3 s one, "tone.mp3" a 2 s one.
  const char* file;
  std::vector<Step> steps;
  std::vector<Heard> heard;  // in order, after every step has run
  // Set for a row that only our device passes: why Wine's device departs
  // there from what Windows documents. Such a row is not run on Windows.
  const char* oursOnly = nullptr;
};

// Wine's mpegvideo device answers every "seek <alias> to <ms>" with
// MCIERR_INTERNAL (277), though Windows documents the seek to a position
// for it as for every digital-video device; "seek <alias> to start" works.
constexpr const char* kWineMp3Seek = "Wine's mpegvideo refuses a seek to a position (277)";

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
    // The pause of both devices keeps the place and the pending
    // notification; resume goes on from there. (The waveaudio device under
    // Wine plays about four times too fast on a silent sound device: its
    // position is not compared with the time, and the 3 s tone still plays
    // when the pause comes.)
    {"a pause keeps a WAV's place and its notification",
     "tone-3s.wav",
     {send("open $ alias MusicInput"), send("play MusicInput notify", 0, 1), idle(300), send("pause MusicInput"),
      read("status MusicInput position"), idle(1000), kept("status MusicInput position", 30),
      send("resume MusicInput"), send("resume MusicInput"), waitFor(1), query("status MusicInput position", "3000"),
      send("close MusicInput")},
     {{1, Notified::Successful}}},
    {"an MP3's length is known as soon as it opens",
     "tone.mp3",
     {send("open $ alias MusicInput"), about("status MusicInput length", 2000, 100),
      query("status MusicInput position", "0"), send("close MusicInput")},
     {}},
    {"a pause keeps an MP3's place and its notification",
     "tone.mp3",
     {send("open $ alias MusicInput"), send("play MusicInput notify", 0, 1), idle(300), send("pause MusicInput"),
      read("status MusicInput position"), idle(1000), kept("status MusicInput position", 30),
      send("resume MusicInput"), advances("status MusicInput position", 30), waitFor(1),
      send("close MusicInput")},
     {{1, Notified::Successful}}},
    // Here the devices differ: the mpegvideo device accepts a pause and a
    // resume of a track that does not play, and aborts the notification of
    // a paused track that a play supersedes.
    {"a pause and a resume of a track not playing are refused",
     "tone.wav",
     {send("open $ alias MusicInput"), send("pause MusicInput", kNonapplicableFunction),
      send("resume MusicInput", kNonapplicableFunction), query("status MusicInput position", "0"),
      send("close MusicInput")},
     {}},
    {"a play after a pause supersedes its notification",
     "tone.wav",
     {send("open $ alias MusicInput"), send("play MusicInput notify", 0, 1), send("pause MusicInput"),
      send("play MusicInput notify", 0, 2), waitFor(2), send("close MusicInput")},
     {{1, Notified::Superseded}, {2, Notified::Successful}}},
    {"close aborts the notification of a paused MP3",
     "tone.mp3",
     {send("open $ alias MusicInput"), send("play MusicInput notify", 0, 1), send("pause MusicInput"),
      send("close MusicInput"), waitFor(1)},
     {{1, Notified::Aborted}}},
    // A seek leaves the device stopped at the place (Windows documents it
    // so for every device): a pending notification is aborted, and a play
    // goes on from there with a notification of its own.
    {"a seek of a playing WAV aborts its notification and stops there",
     "tone.wav",
     {send("open $ alias MusicInput"), send("play MusicInput notify", 0, 1), idle(100),
      send("seek MusicInput to 500"), waitFor(1), query("status MusicInput mode", "stopped"),
      query("status MusicInput position", "500"), idle(200), query("status MusicInput position", "500"),
      send("play MusicInput notify", 0, 1), query("status MusicInput mode", "playing"), waitFor(2),
      query("status MusicInput position", "1000"), send("close MusicInput")},
     {{1, Notified::Aborted}, {1, Notified::Successful}}},
    {"a seek of a paused WAV stops it: resume is refused, a play goes on from the place",
     "tone-3s.wav",
     {send("open $ alias MusicInput"), send("play MusicInput notify", 0, 1), send("pause MusicInput"),
      query("status MusicInput mode", "paused"), send("seek MusicInput to 2500"), waitFor(1),
      query("status MusicInput mode", "stopped"), query("status MusicInput position", "2500"),
      send("resume MusicInput", kNonapplicableFunction), send("play MusicInput notify", 0, 2), waitFor(2),
      query("status MusicInput position", "3000"), send("close MusicInput")},
     {{1, Notified::Aborted}, {2, Notified::Successful}}},
    {"a seek past the end is refused and keeps the place",
     "tone.wav",
     {send("open $ alias MusicInput"), send("seek MusicInput to 500"), send("seek MusicInput to 1001", kOutOfRange),
      query("status MusicInput position", "500"), send("seek MusicInput to -5", kOutOfRange),
      send("seek MusicInput", kMissingParameter), send("seek MusicInput to", kBadInteger),
      query("status MusicInput position", "500"), send("seek MusicInput to end"),
      query("status MusicInput position", "1000"), send("seek MusicInput to start"),
      query("status MusicInput position", "0"), send("seek MusicInput to 1000"),
      query("status MusicInput position", "1000"), send("close MusicInput")},
     {}},
    // What a loop sends at each end: back to the start, and a new play.
    {"a WAV played again from the start after each of two ends",
     "tone.wav",
     {send("open $ alias MusicInput"), send("play MusicInput notify", 0, 1), waitFor(1),
      send("seek MusicInput to start"), send("play MusicInput notify", 0, 1), waitFor(2),
      send("seek MusicInput to start"), send("play MusicInput notify", 0, 2), waitFor(3),
      query("status MusicInput position", "1000"), send("close MusicInput")},
     {{1, Notified::Successful}, {1, Notified::Successful}, {2, Notified::Successful}}},
    {"an MP3 played again from the start after its end",
     "tone.mp3",
     {send("open $ alias MusicInput"), send("play MusicInput notify", 0, 1), waitFor(1),
      send("seek MusicInput to start"), about("status MusicInput position", 0, 0),
      send("play MusicInput notify", 0, 2), advances("status MusicInput position", 30),
      send("close MusicInput"), waitFor(2)},
     {{1, Notified::Successful}, {2, Notified::Aborted}}},
    {"a seek of a playing MP3 aborts its notification and a play goes on from the place",
     "tone.mp3",
     {send("open $ alias MusicInput"), send("play MusicInput notify", 0, 1), idle(200),
      send("seek MusicInput to 1000"), waitFor(1), about("status MusicInput position", 1000, 30),
      send("play MusicInput notify", 0, 2), advances("status MusicInput position", 60),
      waitFor(2), send("close MusicInput")},
     {{1, Notified::Aborted}, {2, Notified::Successful}},
     kWineMp3Seek},
    {"a seek of a paused MP3 stops it at the place",
     "tone.mp3",
     {send("open $ alias MusicInput"), send("play MusicInput notify", 0, 1), send("pause MusicInput"),
      send("seek MusicInput to 1500"), waitFor(1), query("status MusicInput mode", "stopped"),
      about("status MusicInput position", 1500, 30), send("seek MusicInput to 2100", kOutOfRange),
      send("close MusicInput")},
     {{1, Notified::Aborted}},
     kWineMp3Seek},
    // A digital-video device (mpegvideo) repeats a play with "repeat"
    // without a gap, owing its notification until a new play; waveaudio
    // knows no repeat.
    {"a WAV has no repeating play",
     "tone.wav",
     {send("open $ alias MusicInput"), send("play MusicInput repeat notify", kUnrecognizedCommand, 1),
      query("status MusicInput mode", "stopped"), send("close MusicInput")},
     {}},
    {"an MP3 played with repeat starts again at its end until a plain play",
     "tone.mp3",
     {send("open $ alias MusicInput"), send("play MusicInput repeat notify", 0, 1),
      startsOver("status MusicInput position"), query("status MusicInput mode", "playing"),
      send("play MusicInput notify", 0, 2), waitFor(2), send("close MusicInput")},
     {{1, Notified::Aborted}, {2, Notified::Successful}}},
    // waveaudio has no volume command; mpegvideo's is 0 to 1000, before
    // and during play, and keeps the notification.
    {"a WAV takes no volume",
     "tone.wav",
     {send("open $ alias MusicInput"), send("setaudio MusicInput volume to 500", kUnrecognizedCommand),
      send("setaudio MusicInput volume to 5000", kUnrecognizedCommand), send("close MusicInput")},
     {}},
    {"an MP3 takes a volume from 0 to 1000, before and during play",
     "tone.mp3",
     {send("open $ alias MusicInput"), send("setaudio MusicInput volume to 0"),
      send("setaudio MusicInput volume to 1000"), send("setaudio MusicInput volume to 1001", kOutOfRange),
      send("setaudio MusicInput volume to -1", kOutOfRange), send("play MusicInput notify", 0, 1), idle(200),
      send("setaudio MusicInput volume to 500"), query("status MusicInput mode", "playing"), waitFor(1),
      send("close MusicInput"), send("seek MusicInput to start", kExtensionNotFound),
      send("status MusicInput mode", kExtensionNotFound),
      send("setaudio MusicInput volume to 500", kUnrecognizedCommand)},
     {{1, Notified::Successful}}},
    // Positions read at intervals finer than a second advance with the time
    // that passed between the readings.
    {"an MP3's position read every 100 ms advances by 100 ms",
     "tone.mp3",
     {send("open $ alias MusicInput"), send("play MusicInput notify", 0, 1), idle(200),
      read("status MusicInput position"), idle(100), withTime("status MusicInput position", 50), idle(100),
      withTime("status MusicInput position", 50), idle(100), withTime("status MusicInput position", 50),
      send("close MusicInput"), waitFor(1)},
     {{1, Notified::Aborted}}},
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

using Clock = std::chrono::steady_clock;

long millisecondsBetween(Clock::time_point from, Clock::time_point to) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
}

// A number a status query answered, and when: between its sending and
// its reply.
struct Reading {
  long number;
  Clock::time_point sent;
  Clock::time_point replied;
};

Reading readNumber(const std::wstring& command, const char* name) {
  wchar_t reply[255] = {};
  const Clock::time_point sent = Clock::now();
  const std::uint32_t answer = velvo_platform::sendPlaybackCommand(command.c_str(), reply, 255, nullptr);
  const Clock::time_point replied = Clock::now();
  EXPECT_EQ(answer, 0u) << name;
  return {std::wcstol(reply, nullptr, 10), sent, replied};
}

// Reads until the number is above `last`'s; each reading stays within
// `tolerance` below it and no further on than the time since it allows.
Reading readUntilAdvanced(const std::wstring& command, const char* name, const Reading& last, long tolerance) {
  Reading now{};
  velvo_test::eventually([&] {
    now = readNumber(command, name);
    EXPECT_GE(now.number, last.number - tolerance) << name;
    EXPECT_LE(now.number, last.number + millisecondsBetween(last.sent, now.replied) + tolerance)
        << name;
    return now.number > last.number;
  });
  EXPECT_GT(now.number, last.number) << name << " never moved on";
  return now;
}

// Reads until the number falls half a second below the highest seen.
Reading readUntilStartedOver(const std::wstring& command, const char* name) {
  long highest = 0;
  Reading now{};
  const bool startedOver = velvo_test::eventually([&] {
    now = readNumber(command, name);
    if (now.number > highest) highest = now.number;
    return now.number + 500 < highest;
  });
  if (!startedOver) ADD_FAILURE() << name << " never started over: " << now.number;
  return now;
}

// Waits until the two windows have heard `count` notifications together.
bool waitForAll(NotificationWindow (&windows)[2], std::size_t count) {
  return velvo_test::eventually(
      [&] { return windows[0].snapshot().size() + windows[1].snapshot().size() >= count; });
}

TEST(PlaybackSequence, DeviceAnswersAndNotifiesAsTheTableSays) {
  velvo_test::TempDir dir;
  ASSERT_TRUE(velvo_test::writeWavTone(dir.path() / "tone.wav", 1.0));
  ASSERT_TRUE(velvo_test::writeWavTone(dir.path() / "tone.xyz", 1.0));
  ASSERT_TRUE(velvo_test::writeWavTone(dir.path() / "tone-3s.wav", 3.0));
  ASSERT_TRUE(velvo_test::copyMp3Tone(dir.path() / "tone.mp3"));
  for (const Sequence& sequence : kSequences) {
    SCOPED_TRACE(sequence.name);
#if defined(_WIN32)
    if (sequence.oursOnly != nullptr) continue;
#endif
    NotificationWindow windows[2];
    const std::string path = dir.slashed() + sequence.file;
    long lastNumber = 0;
    // When the last number was read: its query's sending and its reply.
    Clock::time_point lastSent = Clock::now();
    Clock::time_point lastReplied = lastSent;
    for (const Step& step : sequence.steps) {
      if (step.idleMs > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(step.idleMs));
        continue;
      }
      if (step.command == nullptr) {
        EXPECT_TRUE(waitForAll(windows, step.waitFor)) << "waiting for " << step.waitFor << " notifications";
        continue;
      }
      const std::wstring command = commandText(step.command, path);
      HWND window = step.window == 0 ? nullptr : windows[step.window - 1].handle();
      wchar_t reply[255] = {};
      const Clock::time_point sent = Clock::now();
      const std::uint32_t answer = velvo_platform::sendPlaybackCommand(command.c_str(), reply, 255, window);
      const Clock::time_point replied = Clock::now();
      EXPECT_EQ(answer, step.answer) << step.command;
      if (step.check == Reply::Unchecked || answer != 0) continue;
      if (step.check == Reply::Advances || step.check == Reply::StartsOver) {
        const Reading last{lastNumber, lastSent, lastReplied};
        const Reading reached = step.check == Reply::Advances ? readUntilAdvanced(command, step.command, last, step.tolerance)
                                                               : readUntilStartedOver(command, step.command);
        lastNumber = reached.number;
        lastSent = reached.sent;
        lastReplied = reached.replied;
        continue;
      }
      if (step.check == Reply::Exact) {
        EXPECT_EQ(util::stringToWString(step.reply), std::wstring(reply)) << step.command;
        continue;
      }
      const long number = std::wcstol(reply, nullptr, 10);
      if (step.check == Reply::WithTime) {
        EXPECT_GE(number, lastNumber + millisecondsBetween(lastReplied, sent) - step.tolerance) << step.command;
        EXPECT_LE(number, lastNumber + millisecondsBetween(lastSent, replied) + step.tolerance) << step.command;
      } else if (step.check != Reply::Read) {
        const long expected = step.check == Reply::About ? step.value : lastNumber + step.value;
        EXPECT_NEAR(number, expected, step.tolerance) << step.command;
      }
      lastNumber = number;
      lastSent = sent;
      lastReplied = replied;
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
