#pragma once

#include <functional>

// How much the library's log says, most severe first. A line of a level
// reaches a log that was set with that level or a later one as its
// minimum: a log set to Info gets errors, warnings and info lines.
enum class LogLevel : int {
  Error = 0,    // a call or a device failed
  Warning = 1,  // something was refused or dropped, and the library went on
  Info = 2,     // what a support desk needs: each call's start and end, trust read, resumes
  Debug = 3,    // also libcurl's own trace of each transfer's headers
};

// One line of the library's log: its level, the part of the library that
// wrote it ("http", "gateway", "service", "download", "player", ...) and
// its text, without a line feed. Both texts are valid during the call only.
// Called on the thread that wrote the line (a service worker, a download's,
// the player's or the host's own), possibly while that thread holds a lock
// of the library: it must not call the library, and should be quick (queue
// the line, or write it).
using LogCallback = std::function<void(LogLevel level, const char* area, const char* text)>;
