#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <velvomusic/platform/WindowHandle.h>

namespace velvo_platform {

// The end of a play command as the playback device reports it: the status
// (1 successful, 2 superseded, 4 aborted, 8 failure, the values of the
// system interface) and the device's tag for it (MM_MCINOTIFY's lParam on
// Windows, 0 elsewhere), to be handed on unchanged.
using PlaybackEndHandler = std::function<void(unsigned status, std::intptr_t tag)>;

// A notification target of the library's own for play commands sent with
// "notify": pass window() with the command, and `handler` hears each end.
//
// Windows: a message-only window on a thread of its own, which pumps its
// messages and calls the handler, and runs the tasks of run(), there. Elsewhere: a VelvoWindow
// whose callable calls the handler on the playback notification thread.
// The handler runs on one thread at a time. Windows: it is never called
// once the destructor has returned (a late end is dropped), and the
// destructor waits for a handler that runs, so it must not run inside the
// handler. Elsewhere: an end that began before the destructor ran may still
// reach a copy of the handler, and the relay may be destroyed inside it;
// the handler's owner guards against a late call itself.
class PlaybackRelay {
 public:
  virtual ~PlaybackRelay() = default;
  // The HWND to pass with play commands.
  virtual HWND window() const = 0;
  // Runs `task` on the thread that hears the ends and returns once it has
  // run, so every command and every end is handled on one thread. Windows
  // needs it: its devices take commands on an alias only from the thread
  // that opened it (Wine's do so). Elsewhere `task` runs on the caller's
  // thread. `task` must not throw; never throws itself.
  virtual void run(const std::function<void()>& task) = 0;
};

// Makes a relay; null when its window or thread cannot be made. Never throws.
std::unique_ptr<PlaybackRelay> makePlaybackRelay(PlaybackEndHandler handler);

// How a host's window hears the end of a play: taken when the play command
// is sent (on POSIX systems the VelvoWindow's callable is copied then, so the
// host may change or destroy it afterwards), called later with the status
// and tag the relay heard. Windows posts MM_MCINOTIFY to the window; POSIX
// systems call the copied callable on the calling thread. Empty for a null
// window or one without a callable. Never throws.
std::function<void(unsigned status, std::intptr_t tag)> hostEndReporter(HWND window);

// The device's text for a playback command's error code (UTF-8); empty for
// an unknown one. Never throws.
std::string playbackErrorText(std::uint32_t code);

}  // namespace velvo_platform
