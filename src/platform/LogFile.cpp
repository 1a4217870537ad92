/*
 * Keeps a size-bounded log in two files. open runs the first turn, which creates the file; write
 * takes another whenever the next line would not fit, and tries again on a later line after one
 * that failed.
 */
#include "platform/LogFile.h"

#include <velvomusic/host/StringConvert.h>

#include <utility>

#include "platform/FileOps.h"

namespace velvo_platform {

std::shared_ptr<LogFile> LogFile::open(const std::string& path, std::int64_t maxBytes) {
  if (maxBytes < 1 || path.empty()) return nullptr;
  std::shared_ptr<LogFile> log(
      new LogFile(util::stringToWString(path), util::stringToWString(path + ".1"), maxBytes));
  // turn expects the guard to be held. Declared after `log`, this lock is released before a failed
  // open destroys the mutex.
  const std::lock_guard<std::mutex> lock(log->guard);
  if (!log->turn()) return nullptr;
  return log;
}

LogFile::LogFile(std::wstring first, std::wstring second, std::int64_t maxBytes)
    : first(std::move(first)), second(std::move(second)), maxBytes(maxBytes) {}

LogFile::~LogFile() {
  if (file != nullptr) std::fclose(file);
}

bool LogFile::turn() {
  if (file != nullptr) std::fclose(file);
  file = nullptr;
  written = 0;
  // The older lines go to the second file (its own older lines go); a first
  // file that is not there yet is no failure.
  const FileError moved = moveFileReplacing(first, second);
  if (moved != FileError::None && moved != FileError::NotFound) return false;
  file = createFileForWriting(first).file;
  return file != nullptr;
}

void LogFile::write(const std::string& line) {
  const std::lock_guard<std::mutex> lock(guard);
  const auto length = static_cast<std::int64_t>(line.size());
  // With maxBytes 100 and 90 written, 10 bytes fit and 11 cause a turn. An empty file is not
  // turned, since an oversized line would not fit the next one either.
  if (written > 0 && length > maxBytes - written && !turn()) return;
  if (file == nullptr && !turn()) return;
  if (length <= maxBytes) {
    written += static_cast<std::int64_t>(std::fwrite(line.data(), 1, line.size(), file));
  } else {
    // Cut to fit, still ending the line.
    const auto kept = static_cast<std::size_t>(maxBytes - 1);
    // With maxBytes 10, a 25-byte line keeps 9 bytes plus the line feed.
    written += static_cast<std::int64_t>(std::fwrite(line.data(), 1, kept, file));
    written += static_cast<std::int64_t>(std::fwrite("\n", 1, 1, file));
  }
  std::fflush(file);
}

}  // namespace velvo_platform
