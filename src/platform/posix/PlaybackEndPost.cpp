/*
 * Turns a window's end callable into one that takes only a status and queues it on the
 * notification thread; the callable is copied, so replacing it on the window later leaves existing
 * posters unchanged.
 */
#include "platform/PlaybackEndPost.h"

#include <utility>

#include "platform/posix/NotificationDispatch.h"

namespace velvo_platform {

std::function<void(unsigned status)> playbackEndPoster(HWND window) {
  if (window == nullptr || !window->onPlaybackEnd) return nullptr;
  try {
    PendingNotification pending;
    pending.window = window;
    pending.handler = window->onPlaybackEnd;
    if (!ensureNotificationThread()) return nullptr;
    return [pending = std::move(pending)](unsigned status) {
      postNotification(pending, static_cast<PlaybackNotifyStatus>(status));
    };
  } catch (...) {
    return nullptr;
  }
}

}  // namespace velvo_platform
