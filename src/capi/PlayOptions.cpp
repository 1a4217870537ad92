#include "capi/PlayOptions.h"

#include <velvomusic/platform/PlaybackNotification.h>

#include "capi/CText.h"
#include "capi/HostCallable.h"

namespace velvo_capi {

bool PlayArguments::read(const velvo_play_options* options) {
  // A struct_size of 0 is a record never filled in: every header that
  // ever declared it gave it all of these members, so its release
  // functions are there to run, and the call is refused. Any other size is
  // a layout of its own: only the members it covers are read.
  if (options != nullptr && options->struct_size == 0) {
    if (options->tick_release != nullptr) options->tick_release(options->tick_user);
    if (options->end_release != nullptr) options->end_release(options->end_user);
    return false;
  }
  velvo_play_options given{};
  if (options != nullptr && VELVO_CAPI_HAS(options, struct_size)) {
    given.on_tick = VELVO_CAPI_GET(options, on_tick, nullptr);
    given.tick_user = VELVO_CAPI_GET(options, tick_user, nullptr);
    given.tick_release = VELVO_CAPI_GET(options, tick_release, nullptr);
    given.window = VELVO_CAPI_GET(options, window, nullptr);
    given.on_end = VELVO_CAPI_GET(options, on_end, nullptr);
    given.end_user = VELVO_CAPI_GET(options, end_user, nullptr);
    given.end_release = VELVO_CAPI_GET(options, end_release, nullptr);
  }
  // Held first, so each release runs once whatever happens below.
  auto tickUser = holdUser(given.tick_user, given.tick_release);
  auto endUser = holdUser(given.end_user, given.end_release);
#if defined(_WIN32)
  window = static_cast<HWND>(given.window);
#else
  if (given.on_end != nullptr) {
    const velvo_playback_end_fn onEnd = given.on_end;
    endWindow.onPlaybackEnd = [onEnd, endUser](HWND, PlaybackNotifyStatus status) {
      onEnd(endUser->get(), static_cast<uint32_t>(status));
    };
    window = &endWindow;
  }
#endif
  if (given.on_tick != nullptr) {
    const velvo_tick_fn onTick = given.on_tick;
    tick = [onTick, tickUser](std::int64_t trackId) { return onTick(tickUser->get(), trackId) != 0; };
  }
  return true;
}

}  // namespace velvo_capi
