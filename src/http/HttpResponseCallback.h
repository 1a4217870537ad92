#pragma once

#include <functional>
#include <string>

namespace HttpUtils {

// Outcome of one HttpRequest: success is true only for a completed transfer
// with status 200; code is the libcurl result code when the transfer or the
// status query failed and the HTTP status otherwise; body is the answer as
// received, valid only during the call.
using HttpResponseCallback = std::function<void(bool success, int code, const std::string& body)>;

}  // namespace HttpUtils
