#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <velvomusic/platform/PlaybackNotification.h>

namespace velvo_test {

// Collects the playback notifications of one VelvoWindow. Shared by the
// window's callable, so a late notification never finds it gone.
class NotificationRecorder {
 public:
  struct Entry {
    HWND window;
    PlaybackNotifyStatus status;
    std::thread::id thread;
  };

  static std::shared_ptr<NotificationRecorder> attach(VelvoWindow& window) {
    auto recorder = std::make_shared<NotificationRecorder>();
    window.onPlaybackEnd = [recorder](HWND handle, PlaybackNotifyStatus status) {
      {
        std::lock_guard<std::mutex> lock(recorder->guard);
        recorder->entries.push_back({handle, status, std::this_thread::get_id()});
      }
      recorder->arrived.notify_all();
    };
    return recorder;
  }

  // Waits until `count` notifications have arrived; all of them so far.
  std::vector<Entry> waitFor(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(guard);
    arrived.wait_for(lock, timeout, [&] { return entries.size() >= count; });
    return entries;
  }

  std::vector<Entry> snapshot() {
    std::lock_guard<std::mutex> lock(guard);
    return entries;
  }

 private:
  std::mutex guard;
  std::condition_variable arrived;
  std::vector<Entry> entries;
};

}  // namespace velvo_test
