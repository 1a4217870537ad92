#include "platform/AudioDecoder.h"

#include "base/AsciiCase.h"

namespace velvo_platform {

// Media Foundation's sources as Wine has them read a file's first 4 KB,
// then its last 32 and 128 bytes (tags kept at the end), before anything
// else, for MP3 and WAV alike: without them no frame is decoded before the
// whole download. (A WAV's source also reads the chunk after its data, in
// the last 12 bytes, and some 20 KB at the file's middle before it opens,
// which no tail brings.) Windows documents no order of reads for its
// sources; the last 4 KB cover those reads, and a tag block in front of
// the last 128 bytes, for one round trip.
std::int64_t tailBytesFirst(const std::string& suffix) {
  try {
    const std::string lower = velvo::base::asciiLower(suffix);
    return lower == "mp3" || lower == "wav" ? 4096 : 0;
  } catch (...) {
    return 0;  // out of memory: nothing first, the track waits for its end
  }
}

}  // namespace velvo_platform
