#include "cache/CachePath.h"

#include <mutex>

namespace velvo_cache {
namespace {

// Written on the host's thread by each wrapper construction; read by the
// host's thread and by service worker threads.
std::mutex& directoryGuard() {
  static std::mutex guard;
  return guard;
}

std::string& directoryValue() {
  static std::string value;
  return value;
}

}  // namespace

void setMusicDirectory(const std::string& directory) {
  std::lock_guard<std::mutex> lock(directoryGuard());
  directoryValue() = directory;
}

std::string musicDirectory() {
  std::lock_guard<std::mutex> lock(directoryGuard());
  return directoryValue();
}

std::string cacheFilePath(std::int64_t id, const std::string& format) {
  return musicDirectory() + std::to_string(id) + "." + format;
}

bool isPlainFormat(const std::string& format) {
  for (const char c : format) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit) return false;
  }
  return true;
}

}  // namespace velvo_cache
