#include "platform/AudioDecoder.h"

namespace velvo_platform {

std::unique_ptr<AudioDecoder> openAudioDecoder(const AudioDecoderOptions&, DecodedPcmSink&,
                                               DecoderRefusal& refusal, std::string& reason) {
  refusal = DecoderRefusal::CannotDecode;
  reason = "no decoder on this system";
  return nullptr;
}

}  // namespace velvo_platform
