// Decoded PCM for the host's mixer: the wrapper's own calls, with the
// format a sized record and the callable a C function pointer.
#include <velvomusic/velvomusic.h>

#include "capi/CText.h"
#include "capi/HostCallable.h"
#include "capi/MusicHandle.h"

static_assert(VELVO_OUTPUT_LOCAL == static_cast<int>(MusicOutput::Local), "C output differs");
static_assert(VELVO_OUTPUT_PUBLISH == static_cast<int>(MusicOutput::Publish), "C output differs");
static_assert(VELVO_OUTPUT_BOTH == static_cast<int>(MusicOutput::Both), "C output differs");

extern "C" {

int32_t VELVO_CALL velvo_set_music_output(velvo_music* music, int32_t output) {
  // Checked before the cast, with VELVO_OUTPUT_LOCAL as the lowest value and VELVO_OUTPUT_BOTH as
  // the highest; a number outside them leaves the setting as it was.
  if (music == nullptr || output < VELVO_OUTPUT_LOCAL || output > VELVO_OUTPUT_BOTH) return 0;
  music->wrapper->setMusicOutput(static_cast<MusicOutput>(output));
  return 1;
}

int32_t VELVO_CALL velvo_set_pcm_format(velvo_music* music, const velvo_pcm_format* format) {
  if (music == nullptr || format == nullptr || !VELVO_CAPI_HAS(format, struct_size)) return 0;
  PcmFormat given;
  // The defaults apply only to members the record does not cover. One that ends after a
  // sample_rate of 44100 gives 44100 and 2 channels, while a covered member goes to the wrapper as
  // it stands, even if it is 0.
  given.sampleRate = VELVO_CAPI_GET(format, sample_rate, 48000);
  given.channels = VELVO_CAPI_GET(format, channels, 2);
  return music->wrapper->setPcmFormat(given) ? 1 : 0;
}

int32_t VELVO_CALL velvo_read_music_pcm(velvo_music* music, int16_t* out, int32_t frames,
                                        int64_t* position_ms) {
  if (music == nullptr || out == nullptr) return 0;
  // The wrapper writes to a local, so position_ms may be null, and the host's value stays as it
  // was when no frames were copied.
  std::int64_t position = 0;
  const int copied = music->wrapper->readMusicPcm(out, frames, &position);
  if (position_ms != nullptr && copied > 0) *position_ms = position;
  return copied;
}

int32_t VELVO_CALL velvo_set_pcm_callback(velvo_music* music, velvo_pcm_fn on_pcm, void* user,
                                          velvo_release_fn release) {
  try {
    // Held first, so the release runs once whatever happens below.
    auto held = velvo_capi::holdUser(user, release);
    if (music == nullptr) return 0;
    if (on_pcm == nullptr) {
      held.reset();
      music->wrapper->setPcmCallback(PcmCallback());
      return 1;
    }
    PcmCallback callback = [on_pcm, held](std::int64_t id, const std::int16_t* pcm, int frames,
                                          std::int64_t positionMs) {
      // The samples are not copied on the way: the host gets the very pointer the library passed
      // in.
      on_pcm(held->get(), id, pcm, frames, positionMs);
    };
    // From here the callable alone holds the user, so replacing it later is what lets the release
    // run, once the library's last copy is gone.
    held.reset();
    music->wrapper->setPcmCallback(std::move(callback));
    return 1;
  } catch (...) {
    // std::bad_alloc: the callable before stays.
    return 0;
  }
}

int32_t VELVO_CALL velvo_set_publish_volume(velvo_music* music, int32_t percent) {
  return music != nullptr && music->wrapper->setPublishVolume(percent) ? 1 : 0;
}

}  // extern "C"
