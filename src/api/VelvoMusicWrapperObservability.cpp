/*
 * Passes each call straight on to the code meanings, call report or log functions, moving
 * callables along and handing back whatever text or bool they return; no wrapper member is read or
 * changed here, so nothing depends on an open track.
 */
#include <velvomusic/api/VelvoMusicWrapper.h>

#include <utility>

#include "api/CodeMeanings.h"
#include "platform/Log.h"
#include "service/CallReports.h"

// Words for codes, call reports and the log: process-wide, off until set.

const char* VelvoMusicWrapper::codeText(int code, CodeContext context) {
  return velvo_api::codeMeaning(code, context);
}

void VelvoMusicWrapper::setCallReportCallback(CallReportCallback callback) {
  velvo_service::setCallReportCallback(std::move(callback));
}

void VelvoMusicWrapper::setLogCallback(LogLevel minimum, LogCallback callback) {
  velvo_platform::setLogCallback(minimum, std::move(callback));
}

bool VelvoMusicWrapper::setLogFile(const std::string& path, std::int64_t maxBytes, LogLevel minimum) {
  return velvo_platform::setLogFile(path, maxBytes, minimum);
}
