// Words for codes, call reports and the log, for a C host: the class's
// static members, converted at the edge.
#include <string>
#include <utility>

#include <velvomusic/api/VelvoMusicWrapper.h>
#include <velvomusic/velvomusic.h>

#include "capi/CText.h"
#include "capi/HostCallable.h"

static_assert(VELVO_CONTEXT_GATEWAY_CALL == static_cast<int>(CodeContext::GatewayCall), "C context differs");
static_assert(VELVO_CONTEXT_DOWNLOAD == static_cast<int>(CodeContext::Download), "C context differs");
// Levels are cast between the two enums without a table, in both directions, so renumbering one
// side has to stop the build.
static_assert(VELVO_LOG_ERROR == static_cast<int>(LogLevel::Error), "C level differs");
static_assert(VELVO_LOG_WARNING == static_cast<int>(LogLevel::Warning), "C level differs");
static_assert(VELVO_LOG_INFO == static_cast<int>(LogLevel::Info), "C level differs");
static_assert(VELVO_LOG_DEBUG == static_cast<int>(LogLevel::Debug), "C level differs");

namespace {

// A range test that relies on error being the lowest level and debug the highest. It guards the
// casts to LogLevel below, where the number comes straight from the host.
bool isLevel(int32_t level) { return level >= VELVO_LOG_ERROR && level <= VELVO_LOG_DEBUG; }

// The record borrows the report's texts, so it is good only while report lives; its user below
// keeps it for a single callback.
velvo_call_report cReport(const CallReport& report) {
  velvo_call_report out{};
  out.struct_size = sizeof out;
  out.operation = report.operation.c_str();
  out.nonce = report.nonce.c_str();
  out.requestId = report.requestId.c_str();
  out.httpStatus = report.httpStatus;
  out.curlCode = report.curlCode;
  out.curlText = report.curlText.c_str();
  out.code = report.code;
  out.connectionReused = report.connectionReused ? 1 : 0;
  out.nameLookupMicroseconds = report.nameLookupMicroseconds;
  out.connectMicroseconds = report.connectMicroseconds;
  out.tlsMicroseconds = report.tlsMicroseconds;
  out.firstByteMicroseconds = report.firstByteMicroseconds;
  out.totalMicroseconds = report.totalMicroseconds;
  out.attempts = report.attempts;
  out.bytes = report.bytes;
  out.resumed = report.resumed ? 1 : 0;
  return out;
}

}  // namespace

extern "C" {

const char* VELVO_CALL velvo_code_text_in(int32_t code, int32_t context) {
  // An unknown context is not refused: whatever is not VELVO_CONTEXT_DOWNLOAD is read as a gateway
  // call.
  return VelvoMusicWrapper::codeText(
      code, context == VELVO_CONTEXT_DOWNLOAD ? CodeContext::Download : CodeContext::GatewayCall);
}

int32_t VELVO_CALL velvo_set_call_report_callback(velvo_call_report_fn on_report, void* user,
                                                  velvo_release_fn release) {
  try {
    // Held first, so the release runs once whatever happens below.
    auto held = velvo_capi::holdUser(user, release);
    if (on_report == nullptr) {
      held.reset();
      VelvoMusicWrapper::setCallReportCallback(CallReportCallback());
      return 1;
    }
    CallReportCallback callback = [on_report, held](const CallReport& report) {
      // Built on the stack for each report, so the host has to copy what it keeps before on_report
      // returns.
      const velvo_call_report out = cReport(report);
      on_report(held->get(), &out);
    };
    held.reset();
    VelvoMusicWrapper::setCallReportCallback(std::move(callback));
    return 1;
  } catch (...) {
    return 0;  // std::bad_alloc: the callable before stays
  }
}

int32_t VELVO_CALL velvo_set_log_callback(int32_t minimum, velvo_log_fn on_line, void* user,
                                          velvo_release_fn release) {
  try {
    auto held = velvo_capi::holdUser(user, release);
    // The level is judged even when on_line is null, so removing the callable needs a valid
    // minimum too. An invalid one returns 0, releases the new user and does not touch the callable
    // already set.
    if (!isLevel(minimum)) return 0;
    if (on_line == nullptr) {
      held.reset();
      VelvoMusicWrapper::setLogCallback(LogLevel::Error, LogCallback());
      return 1;
    }
    LogCallback callback = [on_line, held](LogLevel level, const char* area, const char* text) {
      on_line(held->get(), static_cast<int32_t>(level), area, text);
    };
    held.reset();
    VelvoMusicWrapper::setLogCallback(static_cast<LogLevel>(minimum), std::move(callback));
    return 1;
  } catch (...) {
    return 0;
  }
}

int32_t VELVO_CALL velvo_set_log_file(const velvo_log_file_options* options) {
  try {
    // The test on minimum stands for the whole record, as path and maxBytes are read below without
    // tests of their own. Its order counts: options->minimum may be read only once the record is
    // known to cover it.
    if (options == nullptr || !VELVO_CAPI_HAS(options, minimum) || !isLevel(options->minimum)) {
      // A refusal still calls the library, with an empty path and a limit of 0, and returns 0
      // whatever that call answers.
      VelvoMusicWrapper::setLogFile(std::string(), 0, LogLevel::Error);
      return 0;
    }
    return VelvoMusicWrapper::setLogFile(velvo_capi::text(options->path), options->maxBytes,
                                         static_cast<LogLevel>(options->minimum))
               ? 1
               : 0;
  } catch (...) {
    return 0;
  }
}

}  // extern "C"
