/*
 * Turns reports that arrive on worker threads into verbose lines and a searchable history. The
 * constructor installs a callback that feeds take(), which prints first, then stores under the
 * lock and wakes requestIdOf(). That method searches the same vector from the calling thread,
 * while describe() formats a report without touching shared state.
 */
#include "CallLog.h"

#include <cstdio>

namespace velvo_cli {

CallLog::CallLog(bool verbose) : shared(std::make_shared<Shared>()) {
  shared->verbose = verbose;
  // The callable holds its own shared_ptr instead of `this`. `verbose` is set before it is
  // installed, so take() can read that flag without the lock.
  VelvoMusicWrapper::setCallReportCallback(
      [state = shared](const CallReport& report) { state->take(report); });
}

CallLog::~CallLog() { VelvoMusicWrapper::setCallReportCallback(CallReportCallback()); }

void CallLog::Shared::take(const CallReport& report) {
  if (verbose) std::fprintf(stderr, "velvo-music: call %s\n", describe(report).c_str());
  {
    std::lock_guard<std::mutex> lock(guard);
    reports.push_back(report);
  }
  arrived.notify_all();
}

std::string CallLog::requestIdOf(const std::string& operation, std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(shared->guard);
  // Points into `reports`, which a push_back may reallocate, so the lock stays held until the id
  // is copied out.
  const CallReport* found = nullptr;
  shared->arrived.wait_for(lock, limit, [&] {
    // Newest first; a report already stored ends the wait at once.
    for (auto it = shared->reports.rbegin(); it != shared->reports.rend(); ++it) {
      if (it->operation == operation) {
        found = &*it;
        return true;
      }
    }
    return false;
  });
  return found != nullptr ? found->requestId : std::string();
}

std::string CallLog::describe(const CallReport& report) {
  std::string line = report.operation + ": code " + std::to_string(report.code) + ", http " +
                     std::to_string(report.httpStatus) + ", curl " + std::to_string(report.curlCode);
  if (!report.curlText.empty()) line += " (" + report.curlText + ")";
  if (!report.requestId.empty()) line += ", request id " + report.requestId;
  if (!report.nonce.empty()) line += ", nonce " + report.nonce;
  line += report.connectionReused ? ", kept connection" : ", new connection";
  // Keeps six characters without rounding: 12345 microseconds become "12.345000" and print as
  // 12.345 ms.
  const auto ms = [](std::int64_t micros) { return std::to_string(micros / 1000.0).substr(0, 6) + " ms"; };
  line += ", lookup " + ms(report.nameLookupMicroseconds) + ", connect " + ms(report.connectMicroseconds) +
          ", tls " + ms(report.tlsMicroseconds) + ", first byte " + ms(report.firstByteMicroseconds) +
          ", total " + ms(report.totalMicroseconds) + ", attempts " + std::to_string(report.attempts);
  if (report.operation == "download") {
    line += ", bytes " + std::to_string(report.bytes);
    if (report.resumed) line += ", resumed";
  }
  return line;
}

}  // namespace velvo_cli
