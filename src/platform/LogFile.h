#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

namespace velvo_platform {

// Two files taking turns (see setLogFile in Log.h): lines go to the first
// until the next would take it past maxBytes; then the first becomes the
// second and a new first is begun. A line longer than maxBytes is cut to
// fit. Each line is flushed, so a crash loses none that was written.
//
// Thread safety: write may be called from any thread; `guard` keeps the
// lines whole and the turns in order.
class LogFile {
 public:
  // Begins the first file at `path` (UTF-8), moving one already there to
  // "<path>.1"; null when it cannot be made or maxBytes is below 1.
  static std::shared_ptr<LogFile> open(const std::string& path, std::int64_t maxBytes);
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Appends `line` (which ends in a line feed). A write that fails is lost.
  void write(const std::string& line);

 private:
  LogFile(std::wstring first, std::wstring second, std::int64_t maxBytes);
  // Moves the first file to the second's place and begins a new first.
  bool turn();

  const std::wstring first;
  const std::wstring second;
  const std::int64_t maxBytes;
  std::mutex guard;           // guards file and written
  std::FILE* file = nullptr;  // the open first file; null after a failed turn
  std::int64_t written = 0;   // bytes in the first file
};

}  // namespace velvo_platform
