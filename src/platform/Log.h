#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include <velvomusic/api/LogLevel.h>

// The library's log: off until the host routes it (a callable, a file, or
// both), each with its own minimum level. Every room may write to it.
//
// Cost when off: a writer asks logEnabled first, which is one relaxed
// atomic load; nothing is formatted and no lock is taken. Only a line that
// some route wants takes the routes' lock, briefly, to copy them; the
// host's callable and the file are written outside it.
//
// Thread safety: every function may be called from any thread. A writer
// must not hold a lock that the host's callable could need (it may call
// the library back), so lines are written after locks are let go.
namespace velvo_platform {

namespace detail {
// The most detailed level any route wants; -1 when the log is off.
extern std::atomic<int> logThreshold;
}  // namespace detail

// Whether a line of `level` reaches any route: ask before formatting it.
inline bool logEnabled(LogLevel level) noexcept {
  return static_cast<int>(level) <= detail::logThreshold.load(std::memory_order_relaxed);
}

// Hands one line to the routes that want its level. `area` names the part
// of the library ("http", "gateway", ...); `text` has no line feed. A
// callable that throws loses its line; nothing leaves this call.
void logLine(LogLevel level, const char* area, const std::string& text) noexcept;

// The host's callable for lines of `minimum` and more severe; an empty one
// ends the route. Replaces the one before, which may still be running on
// another thread for a line it had already taken.
void setLogCallback(LogLevel minimum, LogCallback callback);

// The log file at `path` (UTF-8) for lines of `minimum` and more severe,
// with a second file "<path>.1" taking turns with it: when the next line
// would take `path` past `maxBytes`, `path` becomes "<path>.1" (the older
// one goes) and a new `path` is begun, so the two never hold more than
// 2 × maxBytes. A file already at `path` is moved to "<path>.1" first. An
// empty path ends the route. False, with the route ended, when `maxBytes`
// is below 1 or the file cannot be made.
bool setLogFile(const std::string& path, std::int64_t maxBytes, LogLevel minimum);

// "error", "warning", "info" or "debug".
const char* logLevelName(LogLevel level) noexcept;

}  // namespace velvo_platform
