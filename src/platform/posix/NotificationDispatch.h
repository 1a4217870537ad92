#pragma once

#include <functional>

#include <velvomusic/platform/PlaybackNotification.h>

namespace velvo_platform {

// A notification the device owes a host: the copied callable and the HWND
// it was given with. Empty when no notification was asked for.
struct PendingNotification {
  HWND window = nullptr;
  std::function<void(HWND, PlaybackNotifyStatus)> handler;

  explicit operator bool() const { return static_cast<bool>(handler); }
};

// Makes sure the process-wide playback notification thread runs. False
// when it cannot be started (then no notification can be delivered).
// Called on the thread that sends a play command with notify; never throws.
bool ensureNotificationThread();

// Queues `status` for `pending` (ignored when empty); the notification
// thread calls the handler with no lock of ours held, in queue order. Safe
// from any thread, including GStreamer's streaming threads; never throws.
void postNotification(PendingNotification pending, PlaybackNotifyStatus status);

}  // namespace velvo_platform
