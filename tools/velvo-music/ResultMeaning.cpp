/*
 * Puts a result code into words for the failure line: downloadCodeMeaning words the codes of the
 * transfer itself and passes those from before it to serviceCodeMeaning, which adds the gateway's
 * address when the answer was unreadable.
 */
#include "ResultMeaning.h"

#include <velvomusic/api/ResultCodes.h>
#include <velvomusic/api/VelvoMusicWrapper.h>

namespace velvo_cli {

std::string serviceCodeMeaning(int code, const std::string& gatewayUrl) {
  if (code == velvomusic::codes::kUnreadableAnswer) {
    // The library's words say what to look at; the address is this run's.
    return "no readable answer from the gateway at '" + gatewayUrl + "'" +
           (gatewayUrl.empty() ? " (VELVO_GATEWAY_URL is not set)" : "") +
           " (--verbose shows libcurl's code and the HTTP status)";
  }
  return VelvoMusicWrapper::codeText(code, CodeContext::GatewayCall);
}

std::string downloadCodeMeaning(int code, bool transferTried, const std::string& gatewayUrl) {
  if (!transferTried) {
    // Tested first, as serviceCodeMeaning would hand 0 to codeText like any other code.
    if (code == 0) return "the service's answer named no download address";
    return serviceCodeMeaning(code, gatewayUrl);
  }
  return VelvoMusicWrapper::codeText(code, CodeContext::Download);
}

}  // namespace velvo_cli
