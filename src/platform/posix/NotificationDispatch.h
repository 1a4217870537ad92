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

// Kept for the callers that ask before a play: the notification thread now
// starts with the first notification queued, so this always answers true.
bool ensureNotificationThread();

// Queues `status` for `pending` (ignored when empty); the notification
// thread calls the handler with no lock of ours held, in queue order. That
// thread is a library thread: it starts when a notification is queued and
// ends when the queue is empty, so none stays while nothing is owed. Safe
// from any thread, including GStreamer's streaming threads; never throws.
void postNotification(PendingNotification pending, PlaybackNotifyStatus status);

}  // namespace velvo_platform
