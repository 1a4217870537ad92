/*
 * Sends log lines to a host callable, a file, or both. Each setter swaps in its route under one
 * mutex, then publishes the more detailed of the two minimums, which logEnabled reads without a
 * lock. logLine checks each minimum again under that mutex, copies shared pointers to the routes
 * that want the line, and runs them after unlocking.
 */
#include "platform/Log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/LogFile.h"
#include "platform/UtcTime.h"

namespace velvo_platform {
namespace detail {
std::atomic<int> logThreshold{-1};
}  // namespace detail

namespace {

// Must stay below every LogLevel value, so that no level passes the `<=` test against a route that
// is off.
constexpr int kOff = -1;

// The routes. Never destroyed: lines may be written by threads that outlive
// the statics' destruction at exit.
struct LogRoutes {
  std::mutex guard;  // guards every field
  std::shared_ptr<const LogCallback> callback;
  int callbackMinimum = kOff;
  std::shared_ptr<LogFile> file;
  int fileMinimum = kOff;

  // Under guard.
  void publishThreshold() {
    const int most = callbackMinimum > fileMinimum ? callbackMinimum : fileMinimum;
    detail::logThreshold.store(most, std::memory_order_relaxed);
  }
};

LogRoutes& routes() {
  static LogRoutes* const all = new LogRoutes();
  return *all;
}

// "2027-01-03T19:43:12.123Z info http: text\n"
std::string fileLine(LogLevel level, const char* area, const std::string& text) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
  std::tm utc{};
  char stamp[80] = "?";
  if (utcBreakDown(millis / 1000, utc)) {
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(millis % 1000));
  }
  std::string line;
  // A stamp of 24, the longest level name (7) and 5 for separators and line feed make 36, which
  // leaves 12 for the area before the string has to grow.
  line.reserve(text.size() + 48);
  line += stamp;
  line += ' ';
  line += logLevelName(level);
  line += ' ';
  line += area;
  line += ": ";
  line += text;
  line += '\n';
  return line;
}

}  // namespace

const char* logLevelName(LogLevel level) noexcept {
  switch (level) {
    case LogLevel::Error: return "error";
    case LogLevel::Warning: return "warning";
    case LogLevel::Info: return "info";
    case LogLevel::Debug: return "debug";
  }
  return "?";
}

void logLine(LogLevel level, const char* area, const std::string& text) noexcept {
  const int wanted = static_cast<int>(level);
  std::shared_ptr<const LogCallback> callback;
  std::shared_ptr<LogFile> file;
  {
    LogRoutes& all = routes();
    const std::lock_guard<std::mutex> lock(all.guard);
    // The copy keeps the callable alive through the call below, even if setLogCallback replaces it
    // meanwhile.
    if (wanted <= all.callbackMinimum) callback = all.callback;
    if (wanted <= all.fileMinimum) file = all.file;
  }
  const char* room = area != nullptr ? area : "";
  if (callback) {
    try {
      (*callback)(level, room, text.c_str());
    } catch (...) {
      // The host's exception must not reach the library's threads.
    }
  }
  if (file) {
    try {
      file->write(fileLine(level, room, text));
    } catch (...) {
      // Out of memory: the line is lost.
    }
  }
}

void setLogCallback(LogLevel minimum, LogCallback callback) {
  std::shared_ptr<const LogCallback> held;
  if (callback) held = std::make_shared<const LogCallback>(std::move(callback));
  LogRoutes& all = routes();
  const std::lock_guard<std::mutex> lock(all.guard);
  // Destroying the old callable may run host code. `held` is declared before the lock, so that
  // happens once the mutex is free, and a call back into the log cannot deadlock.
  held.swap(all.callback);  // the one before goes after the lock, below
  all.callbackMinimum = all.callback ? static_cast<int>(minimum) : kOff;
  all.publishThreshold();
}

bool setLogFile(const std::string& path, std::int64_t maxBytes, LogLevel minimum) {
  std::shared_ptr<LogFile> file;
  if (!path.empty()) file = LogFile::open(path, maxBytes);
  // Worked out before the swap, after which `file` holds the previous log. A failed open leaves
  // `file` null, so the swap ends the earlier route too.
  const bool opened = path.empty() || file != nullptr;
  LogRoutes& all = routes();
  const std::lock_guard<std::mutex> lock(all.guard);
  file.swap(all.file);
  all.fileMinimum = all.file ? static_cast<int>(minimum) : kOff;
  all.publishThreshold();
  return opened;
}

}  // namespace velvo_platform
