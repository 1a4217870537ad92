#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include <velvomusic/platform/PlaybackNotification.h>

#include "platform/MciCommand.h"
#include "support/NotificationRecorder.h"
#include "support/TempDir.h"
#include "support/WavWriter.h"

// Runs with an audio sink that writes to /dev/full: the device opens and
// starts, and the first write while playing fails, as a sound card that
// goes away would.

namespace {

using namespace std::chrono_literals;

std::uint32_t send(const std::wstring& command, HWND window = nullptr) {
  return velvo_platform::sendPlaybackCommand(command.c_str(), nullptr, 0, window);
}

TEST(PlaybackFailure, DeviceErrorWhilePlayingNotifiesFailureOnce) {
  velvo_test::TempDir dir;
  const auto tone = dir.path() / "tone.wav";
  ASSERT_TRUE(velvo_test::writeWavTone(tone, 1.0));
  const std::string path = tone.string();

  VelvoWindow window;
  auto recorder = velvo_test::NotificationRecorder::attach(window);
  ASSERT_EQ(send(L"open \"" + std::wstring(path.begin(), path.end()) + L"\" alias song"), 0u);
  ASSERT_EQ(send(L"play song notify", &window), 0u);

  const auto entries = recorder->waitFor(1, 60s);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].window, &window);
  EXPECT_EQ(entries[0].status, PlaybackNotifyStatus::Failure);

  EXPECT_EQ(send(L"close song"), 0u);
  EXPECT_EQ(recorder->waitFor(2, 300ms).size(), 1u) << "closing owes nothing more";
}

}  // namespace
