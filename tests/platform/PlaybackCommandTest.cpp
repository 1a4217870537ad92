#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include <velvomusic/platform/PlaybackNotification.h>

#include "platform/MciCommand.h"
#include "support/Eventually.h"
#include "support/NotificationRecorder.h"
#include "support/TempDir.h"
#include "support/WavWriter.h"

namespace {

using namespace std::chrono_literals;
using velvo_test::NotificationRecorder;
using velvo_test::TempDir;

// For commands judged by their return code alone: no reply buffer goes along, so a value has to be
// read through status().
std::uint32_t send(const std::wstring& command, HWND window = nullptr) {
  return velvo_platform::sendPlaybackCommand(command.c_str(), nullptr, 0, window);
}

// The reply of a status query as a number; -1 when the command failed.
long long status(const std::wstring& alias, const std::wstring& item) {
  wchar_t reply[255] = {};
  const std::wstring command = L"status " + alias + L" " + item;
  if (velvo_platform::sendPlaybackCommand(command.c_str(), reply, 255, nullptr) != 0) return -1;
  return std::stoll(reply);
}

// Widens byte by byte, which is right for ASCII only, so the temporary folder's path has to be
// plain ASCII for an open to find the tone.
std::wstring wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Gives each test its own folder with a fresh tone in it. Nothing is opened here: openTone only
// builds the command text, and the test sends it.
class PlaybackCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    tone = dir.path() / "tone.wav";
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without its
    // tone.
    ASSERT_TRUE(velvo_test::writeWavTone(tone, 1.0));
  }
  std::wstring openTone(const std::wstring& alias) {
    return L"open \"" + wide(tone.string()) + L"\" alias " + alias;
  }

  TempDir dir;
  std::filesystem::path tone;
};

TEST_F(PlaybackCommand, EveryCommandDrivesTheDevice) {
  ASSERT_EQ(send(openTone(L"song")), 0u);
  EXPECT_NEAR(status(L"song", L"length"), 1000, 20);
  EXPECT_EQ(status(L"song", L"position"), 0);

  ASSERT_EQ(send(L"play song"), 0u);
  // Stopped once it has played a little (a loaded machine starts late).
  ASSERT_TRUE(velvo_test::eventually([&] { return status(L"song", L"position") > 0; })) << "never played";
  ASSERT_EQ(send(L"stop song"), 0u);
  const long long paused = status(L"song", L"position");
  EXPECT_GT(paused, 0);
  EXPECT_LT(paused, 1000);
  std::this_thread::sleep_for(300ms);
  EXPECT_NEAR(status(L"song", L"position"), paused, 30) << "a stopped device keeps its place";

  EXPECT_EQ(send(L"resume song"), 302u) << "as the waveaudio device: no resume after a stop";
  ASSERT_EQ(send(L"play song"), 0u);
  EXPECT_EQ(send(L"resume song"), 0u) << "a playing track needs no resume";
  // On from where it stopped: never below the place, until past it.
  EXPECT_TRUE(velvo_test::eventually([&] {
    const long long now = status(L"song", L"position");
    EXPECT_GE(now, paused - 30) << "the play went back";
    return now > paused;
  })) << "the play never went on from where it stopped";

  EXPECT_EQ(send(L"close song"), 0u);
  EXPECT_EQ(status(L"song", L"length"), -1);
}

TEST_F(PlaybackCommand, KeywordsAndAliasesIgnoreCase) {
  ASSERT_EQ(send(L"OPEN \"" + wide(tone.string()) + L"\" ALIAS Song"), 0u);
  EXPECT_EQ(send(L"Play SONG"), 0u);
  EXPECT_NEAR(status(L"song", L"LENGTH"), 1000, 20);
  EXPECT_EQ(send(L"close sOnG"), 0u);
}

TEST_F(PlaybackCommand, PositionAfterTheEndIsTheLength) {
  VelvoWindow window;
  auto recorder = NotificationRecorder::attach(window);
  ASSERT_EQ(send(openTone(L"song")), 0u);
  ASSERT_EQ(send(L"play song notify", &window), 0u);
  ASSERT_EQ(recorder->waitFor(1, 60s).size(), 1u);
  EXPECT_EQ(status(L"song", L"position"), status(L"song", L"length"));
  EXPECT_EQ(send(L"close song"), 0u);
}

TEST_F(PlaybackCommand, TakenAliasCannotBeOpenedAgain) {
  ASSERT_EQ(send(openTone(L"song")), 0u);
  EXPECT_NE(send(openTone(L"song")), 0u);
  EXPECT_NE(send(openTone(L"SONG")), 0u);
  // This opens the same file a second time while song still has it: the alias must be unique, not
  // the file.
  EXPECT_EQ(send(openTone(L"other")), 0u) << "another alias is free";
  EXPECT_EQ(send(L"close song"), 0u);
  EXPECT_EQ(send(openTone(L"song")), 0u) << "a closed alias is free again";
  EXPECT_EQ(send(L"close song"), 0u);
  EXPECT_EQ(send(L"close other"), 0u);
}

TEST_F(PlaybackCommand, UnknownAliasIsAnError) {
  static const wchar_t* const kCommands[] = {
      L"play nothing",           L"play nothing notify",      L"stop nothing",
      L"pause nothing",          L"resume nothing",         L"close nothing",            L"status nothing length",
      L"status nothing position",
  };
  for (const wchar_t* command : kCommands) {
    EXPECT_NE(send(command), 0u) << std::string(command, command + std::wcslen(command));
  }
}

TEST_F(PlaybackCommand, MalformedCommandsAreErrors) {
  // With song open, commands such as "play song now" or "status song volume" have to fail for
  // their wording and not for an unknown alias.
  ASSERT_EQ(send(openTone(L"song")), 0u);
  static const wchar_t* const kCommands[] = {
      L"",
      L"   ",
      L"jump song",
      L"open",
      L"open \"/tmp/x.wav\"",
      L"open \"/tmp/x.wav\" alias",
      L"open \"/tmp/x.wav\" as song2",
      L"open \"/tmp/x.wav alias song2",
      L"open \"/tmp/x.wav\" alias song2 shareable",
      L"play",
      L"play song now",
      L"play song notify twice",
      L"stop song now",
      L"pause song now",
      L"status song",
      L"status song volume",
      L"status song length extra",
      L"close",
      L"\"",
  };
  for (const wchar_t* command : kCommands) {
    EXPECT_NE(send(command), 0u) << std::string(command, command + std::wcslen(command));
  }
  EXPECT_NE(velvo_platform::sendPlaybackCommand(nullptr, nullptr, 0, nullptr), 0u);
  EXPECT_EQ(send(L"close song"), 0u) << "the open device is untouched";
}

TEST_F(PlaybackCommand, StatusNeedsRoomForItsReply) {
  ASSERT_EQ(send(openTone(L"song")), 0u);
  wchar_t reply[4] = {L'x', L'x', L'x', L'x'};
  // The room counts the terminator: "1000" takes four characters and one more, so a buffer of 4 is
  // refused and one of 5 is just enough.
  EXPECT_NE(velvo_platform::sendPlaybackCommand(L"status song length", reply, 4, nullptr), 0u);
  EXPECT_NE(velvo_platform::sendPlaybackCommand(L"status song length", nullptr, 0, nullptr), 0u);
  wchar_t enough[5] = {};
  EXPECT_EQ(velvo_platform::sendPlaybackCommand(L"status song length", enough, 5, nullptr), 0u);
  EXPECT_EQ(std::wstring(enough), L"1000");
  EXPECT_EQ(send(L"close song"), 0u);
}

TEST_F(PlaybackCommand, MissingOrNonAudioFilesDoNotOpen) {
  velvo_test::writeFile(dir.path() / "notes.wav", "these are words, not sound\n");
  velvo_test::writeFile(dir.path() / "empty.wav", "");
  const std::filesystem::path cases[] = {
      dir.path() / "missing.wav",
      dir.path() / "notes.wav",
      dir.path() / "empty.wav",
      dir.path(),
  };
  for (const auto& path : cases) {
    EXPECT_NE(send(L"open \"" + wide(path.string()) + L"\" alias song"), 0u) << path;
    // A failed open must not leave a half-open device behind under the alias.
    EXPECT_NE(send(L"play song"), 0u) << path;
  }
  EXPECT_EQ(send(openTone(L"song")), 0u) << "a failed open leaves the alias free";
  EXPECT_EQ(send(L"close song"), 0u);
}

TEST_F(PlaybackCommand, EndOfTrackNotifiesTheWindowOnAnotherThread) {
  VelvoWindow window;
  auto recorder = NotificationRecorder::attach(window);
  ASSERT_EQ(send(openTone(L"song")), 0u);
  ASSERT_EQ(send(L"play song notify", &window), 0u);
  window.onPlaybackEnd = nullptr;  // the callable was copied when the play was sent
  const auto entries = recorder->waitFor(1, 60s);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].window, &window);
  EXPECT_EQ(entries[0].status, PlaybackNotifyStatus::Successful);
  EXPECT_NE(entries[0].thread, std::this_thread::get_id());
  EXPECT_EQ(send(L"close song"), 0u);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(recorder->snapshot().size(), 1u) << "one notification per play";
}

TEST_F(PlaybackCommand, StopAbortsTheNotificationAndAPlayArmsItAgain) {
  VelvoWindow window;
  auto recorder = NotificationRecorder::attach(window);
  ASSERT_EQ(send(openTone(L"song")), 0u);
  ASSERT_EQ(send(L"play song notify", &window), 0u);
  ASSERT_EQ(send(L"stop song"), 0u);
  auto entries = recorder->waitFor(1, 60s);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].status, PlaybackNotifyStatus::Aborted);
  ASSERT_EQ(send(L"play song notify", &window), 0u);
  entries = recorder->waitFor(2, 60s);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].status, PlaybackNotifyStatus::Successful);
  EXPECT_EQ(send(L"close song"), 0u);
}

TEST_F(PlaybackCommand, CloseAndANewPlayAbort) {
  VelvoWindow first;
  VelvoWindow second;
  auto firstRecorder = NotificationRecorder::attach(first);
  auto secondRecorder = NotificationRecorder::attach(second);
  ASSERT_EQ(send(openTone(L"song")), 0u);
  ASSERT_EQ(send(L"play song notify", &first), 0u);
  ASSERT_EQ(send(L"play song notify", &second), 0u);
  auto entries = firstRecorder->waitFor(1, 60s);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].window, &first);
  EXPECT_EQ(entries[0].status, PlaybackNotifyStatus::Aborted) << "as the waveaudio device of Windows NT";

  ASSERT_EQ(send(L"close song"), 0u);
  entries = secondRecorder->waitFor(1, 60s);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].window, &second);
  EXPECT_EQ(entries[0].status, PlaybackNotifyStatus::Aborted);
}

TEST_F(PlaybackCommand, NoNotificationWithoutNotifyOrWindow) {
  VelvoWindow window;
  auto recorder = NotificationRecorder::attach(window);
  ASSERT_EQ(send(openTone(L"song")), 0u);
  ASSERT_EQ(send(L"play song", &window), 0u);
  // Closing in the middle of a play aborts an armed notification, so one armed by mistake would
  // show up soon, without waiting for the tone to end.
  ASSERT_EQ(send(L"close song"), 0u);
  ASSERT_EQ(send(openTone(L"song")), 0u);
  // Asking for a notification without a window is no error: the play is accepted and there is
  // simply no one to tell.
  ASSERT_EQ(send(L"play song notify", nullptr), 0u);
  ASSERT_EQ(send(L"close song"), 0u);
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(recorder->snapshot().empty());
}

}  // namespace
