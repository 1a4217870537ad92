/*
 * Builds a callback that posts MM_MCINOTIFY to a window with the status as WPARAM, without waiting
 * for its handling.
 */
#include "platform/PlaybackEndPost.h"

#include <windows.h>
#include <mmsystem.h>

namespace velvo_platform {

std::function<void(unsigned status)> playbackEndPoster(HWND window) {
  if (window == nullptr) return nullptr;
  try {
    return [window](unsigned status) {
      PostMessageW(window, MM_MCINOTIFY, static_cast<WPARAM>(status), 0);
    };
  } catch (...) {
    return nullptr;
  }
}

}  // namespace velvo_platform
