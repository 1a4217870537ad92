#pragma once

#include <velvomusic/api/VelvoMusicWrapper.h>
#include <velvomusic/velvomusic.h>

namespace velvo_capi {

// A velvo_play_options record as the class's play takes it: the tick
// callable and the notification target. On POSIX systems the end callable
// is a window of this object's, which the library copies when it sends
// the play command, so the object need last only for the call that plays.
// The host's release functions run once, when the library lets go of the
// callables or when this object goes without having handed them over.
class PlayArguments {
 public:
  PlayArguments() = default;
  PlayArguments(const PlayArguments&) = delete;
  PlayArguments& operator=(const PlayArguments&) = delete;
  // Takes `options` (may be null: no ticks, no window, no end call).
  // False for a record whose struct_size is 0 (never filled in): its
  // release functions have run and the call must be refused. May throw
  // std::bad_alloc, every release held or run.
  bool read(const velvo_play_options* options);

  PlaybackTickCallback tick;  // empty: no ticks
  HWND window = nullptr;

 private:
#if !defined(_WIN32)
  VelvoWindow endWindow;
#endif
};

}  // namespace velvo_capi
