// The playback operations of the handle: the wrapper's own, with the tick
// and the end of a track turned from C function pointers into callables.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include <velvomusic/platform/PlaybackNotification.h>

#include "capi/CText.h"
#include "capi/HostCallable.h"
#include "capi/MusicHandle.h"
#include "capi/PlayOptions.h"

namespace {

using velvo_capi::text;

// The number goes over unchanged, so the C names for play results have to carry the values of
// PlayResult.
int32_t playResultValue(PlayResult result) { return static_cast<int32_t>(result); }

// The C names stand for the class's states: one value, two spellings.
static_assert(VELVO_STATE_PLAYING == static_cast<int>(PlaybackState::Playing), "C state differs");
static_assert(VELVO_STATE_PAUSED == static_cast<int>(PlaybackState::Paused), "C state differs");
static_assert(VELVO_STATE_STOPPED == static_cast<int>(PlaybackState::Stopped), "C state differs");
static_assert(VELVO_STATE_COMPLETED == static_cast<int>(PlaybackState::Completed), "C state differs");
static_assert(VELVO_STATE_FAILED == static_cast<int>(PlaybackState::Failed), "C state differs");
static_assert(VELVO_STATE_BUFFERING == static_cast<int>(PlaybackState::Buffering), "C state differs");

}  // namespace

extern "C" {

int32_t VELVO_CALL velvo_play_music(velvo_music* music, int64_t id, const char* format,
                                    const velvo_play_options* options) {
  try {
    velvo_capi::PlayArguments play;
    // read comes before the handle test, so the release functions in options are dealt with even
    // when the handle is null. A refusal answers VELVO_PLAY_FAILED, the same as an exception,
    // since this call returns a play result and not a call status.
    if (!play.read(options) || music == nullptr) return VELVO_PLAY_FAILED;
    // tick is empty when options is null, or when its on_tick is null or not covered by the
    // record; the overload without a tick is used then.
    if (!play.tick) return playResultValue(music->wrapper->playMusic(id, text(format), play.window));
    return playResultValue(music->wrapper->playMusic(id, text(format), std::move(play.tick), play.window));
  } catch (...) {
    // std::system_error (no timer thread) or std::bad_alloc.
    return VELVO_PLAY_FAILED;
  }
}

int32_t VELVO_CALL velvo_music_buffered_ms(velvo_music* music) {
  return music != nullptr ? music->wrapper->musicBufferedMs() : 0;
}

int32_t VELVO_CALL velvo_pause_music(velvo_music* music) {
  // The null test short-circuits, so wrapper is read only from a real handle. The yes-or-no calls
  // below work the same way: 0 means either a null handle or a no from the wrapper.
  return music != nullptr && music->wrapper->pauseMusic() ? 1 : 0;
}

int32_t VELVO_CALL velvo_resume_music(velvo_music* music) {
  return music != nullptr && music->wrapper->resumeMusic() ? 1 : 0;
}

int32_t VELVO_CALL velvo_stop_music(velvo_music* music) {
  return music != nullptr && music->wrapper->stopMusic() ? 1 : 0;
}

int32_t VELVO_CALL velvo_close_music(velvo_music* music) {
  return music != nullptr && music->wrapper->closeMusic() ? 1 : 0;
}

int32_t VELVO_CALL velvo_music_length(velvo_music* music) {
  return music == nullptr ? 0 : music->wrapper->musicLength();
}

int32_t VELVO_CALL velvo_music_position(velvo_music* music) {
  // A null handle also gives 0, so 0 alone does not tell the host that a track is at its start.
  return music == nullptr ? 0 : music->wrapper->musicPosition();
}

int32_t VELVO_CALL velvo_seek_music(velvo_music* music, int32_t milliseconds) {
  // The position is passed on unchecked; whether it is in range is for the wrapper to decide, and
  // its answer becomes the 1 or 0.
  return music != nullptr && music->wrapper->seekMusic(milliseconds) ? 1 : 0;
}

int32_t VELVO_CALL velvo_set_music_volume(velvo_music* music, int32_t percent) {
  return music != nullptr && music->wrapper->setMusicVolume(percent) ? 1 : 0;
}

int32_t VELVO_CALL velvo_music_volume(velvo_music* music) {
  return music == nullptr ? 0 : music->wrapper->musicVolume();
}

void VELVO_CALL velvo_set_music_loop(velvo_music* music, int32_t loop) {
  if (music != nullptr) music->wrapper->setMusicLoop(loop != 0);
}

int32_t VELVO_CALL velvo_set_tick_interval(velvo_music* music, int32_t milliseconds) {
  return music != nullptr && music->wrapper->setTickInterval(milliseconds) ? 1 : 0;
}

int32_t VELVO_CALL velvo_set_playback_state_callback(velvo_music* music, velvo_playback_state_fn on_state,
                                                     void* user, velvo_release_fn release) {
  try {
    // Held first, so the release runs once whatever happens below: at once
    // when refused or when on_state is NULL, else when the player lets go.
    auto held = velvo_capi::holdUser(user, release);
    if (music == nullptr) return 0;
    if (on_state == nullptr) {
      // With no function to serve, the new user is released here, before the empty callable
      // replaces the earlier one.
      held.reset();
      music->wrapper->setPlaybackStateCallback(PlaybackStateCallback());
      return 1;
    }
    PlaybackStateCallback callback = [on_state, held](PlaybackState state, const std::string& error) {
      // The state is cast without a table, which is right only while the static_asserts above
      // hold. The error text points into the string passed in, so the host copies it if it wants
      // to keep it.
      on_state(held->get(), static_cast<int32_t>(state), error.c_str());
    };
    // Leaves the callable as the only holder, so the release follows the library's last copy and
    // does not wait for this function to return.
    held.reset();
    music->wrapper->setPlaybackStateCallback(std::move(callback));
    return 1;
  } catch (...) {
    // std::bad_alloc: the callable before stays.
    return 0;
  }
}

}  // extern "C"
