#include "service/CallReports.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

#include "http/CurlTrace.h"
#include "platform/Log.h"

namespace velvo_service {
namespace {

// Never destroyed: reports may come from threads that outlive the
// statics' destruction at exit.
struct ReportRoute {
  std::mutex guard;  // guards callback
  std::shared_ptr<const CallReportCallback> callback;
  std::atomic<bool> set{false};
};

ReportRoute& route() {
  static ReportRoute* const only = new ReportRoute();
  return *only;
}

void appendMicros(std::string& line, const char* name, std::int64_t micros) {
  line += ", ";
  line += name;
  line += ' ';
  line += std::to_string(micros);
  line += " us";
}

}  // namespace

void setCallReportCallback(CallReportCallback callback) {
  std::shared_ptr<const CallReportCallback> held;
  if (callback) held = std::make_shared<const CallReportCallback>(std::move(callback));
  ReportRoute& only = route();
  const std::lock_guard<std::mutex> lock(only.guard);
  held.swap(only.callback);  // the one before goes after the lock
  only.set.store(static_cast<bool>(only.callback), std::memory_order_relaxed);
}

bool callReportWanted() noexcept {
  return route().set.load(std::memory_order_relaxed) || velvo_platform::logEnabled(LogLevel::Info);
}

void fillTransfer(CallReport& report, const HttpUtils::TransferFigures& figures) {
  report.httpStatus = static_cast<int>(figures.httpStatus);
  report.curlCode = figures.curlCode;
  report.curlText = figures.curlText;
  report.connectionReused = figures.connectionReused;
  report.nameLookupMicroseconds = figures.nameLookupMicroseconds;
  report.connectMicroseconds = figures.connectMicroseconds;
  report.tlsMicroseconds = figures.tlsMicroseconds;
  report.firstByteMicroseconds = figures.firstByteMicroseconds;
  report.totalMicroseconds = figures.totalMicroseconds;
}

void logCallStart(const std::string& operation, const std::string& nonce, const std::string& url) {
  if (!velvo_platform::logEnabled(LogLevel::Info)) return;
  std::string line = operation + " start";
  if (!nonce.empty()) line += ", nonce " + nonce;
  line += ", to " + HttpUtils::siteOf(url);
  velvo_platform::logLine(LogLevel::Info, "service", line);
}

std::string describeCall(const CallReport& report) {
  std::string line;
  line.reserve(320);
  line += report.operation;
  line += ": code " + std::to_string(report.code);
  line += ", http " + std::to_string(report.httpStatus);
  line += ", curl " + std::to_string(report.curlCode);
  if (!report.curlText.empty()) line += " (" + report.curlText + ")";
  if (!report.requestId.empty()) line += ", requestId " + report.requestId;
  if (!report.nonce.empty()) line += ", nonce " + report.nonce;
  line += report.connectionReused ? ", reused" : ", new connection";
  appendMicros(line, "lookup", report.nameLookupMicroseconds);
  appendMicros(line, "connect", report.connectMicroseconds);
  appendMicros(line, "tls", report.tlsMicroseconds);
  appendMicros(line, "first byte", report.firstByteMicroseconds);
  appendMicros(line, "total", report.totalMicroseconds);
  line += ", attempts " + std::to_string(report.attempts);
  if (report.operation == "download") {
    line += ", bytes " + std::to_string(report.bytes);
    if (report.resumed) line += ", resumed";
  }
  return line;
}

void finishCall(const CallReport& report, bool failed) noexcept {
  try {
    const LogLevel level = failed ? LogLevel::Warning : LogLevel::Info;
    if (velvo_platform::logEnabled(level)) {
      velvo_platform::logLine(level, report.operation == "download" ? "download" : "service",
                              describeCall(report) + (failed ? ", failed" : ""));
    }
    ReportRoute& only = route();
    if (!only.set.load(std::memory_order_relaxed)) return;
    std::shared_ptr<const CallReportCallback> callback;
    {
      const std::lock_guard<std::mutex> lock(only.guard);
      callback = only.callback;
    }
    if (callback) (*callback)(report);
  } catch (...) {
    // The host's exception, or memory running out, must not end the call's thread.
  }
}

}  // namespace velvo_service
