#pragma once

#include <string>

namespace velvo_cli {

// What a result code of a service call means, for the failure line: the
// library's words (VelvoMusicWrapper::codeText), with the gateway's address
// for an unreadable answer.
std::string serviceCodeMeaning(int code, const std::string& gatewayUrl);

// The same for the completion code of a download: a download whose
// transfer was not tried has its endpoint's code (or, with 0, an answer
// that named no download address); one that was tried has a code of the
// download.
std::string downloadCodeMeaning(int code, bool transferTried, const std::string& gatewayUrl);

}  // namespace velvo_cli
