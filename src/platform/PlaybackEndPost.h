#pragma once

#include <functional>

#include <velvomusic/platform/WindowHandle.h>

namespace velvo_platform {

// The end of a play command sent with "notify" to `window`, as a device of
// our own reports it: taken when the command is sent, called later (once)
// with the status (1 successful, 2 superseded, 4 aborted, 8 failure).
// Windows: posts MM_MCINOTIFY to the window. Elsewhere: the window's
// callable, copied now, runs on the playback notification thread, in
// order with every other device's. The returned callable never blocks and
// may be called from any thread; empty for a null window (or, elsewhere,
// one without a callable). Never throws.
std::function<void(unsigned status)> playbackEndPoster(HWND window);

}  // namespace velvo_platform
