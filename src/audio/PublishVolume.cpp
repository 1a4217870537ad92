#include "audio/PublishVolume.h"

namespace velvo_audio {

void scaleSamples(std::int16_t* samples, std::size_t count, int percent) {
  if (percent >= 100) return;
  if (percent < 0) percent = 0;
  for (std::size_t i = 0; i < count; ++i) {
    samples[i] = static_cast<std::int16_t>(static_cast<std::int32_t>(samples[i]) * percent / 100);
  }
}

}  // namespace velvo_audio
