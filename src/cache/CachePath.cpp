#include "cache/CachePath.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "base/CacheSuffixes.h"

namespace velvo_cache {
namespace {

// Written on the host's thread by each wrapper construction; read by the
// host's thread and by service worker threads. Never destroyed: a worker
// may still name a cache file while the process exits.
std::mutex& directoryGuard() {
  static std::mutex* const guard = new std::mutex();
  return *guard;
}

std::string& directoryValue() {
  static std::string* const value = new std::string();
  return *value;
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

std::string lockFilePath(const std::string& cachePath) { return cachePath + velvo::base::kLockSuffix; }

std::optional<CacheName> cacheNameOf(const std::string& fileName) {
  const auto dot = fileName.find('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  const std::string digits = fileName.substr(0, dot);
  errno = 0;
  const long long value = std::strtoll(digits.c_str(), nullptr, 10);
  // The rule writes the shortest decimal form only: what strtoll passes
  // over or stops at (blanks, "+", leading zeros, other characters) and a
  // value out of range never read back the same.
  if (errno != 0 || std::to_string(value) != digits) return std::nullopt;
  CacheName name;
  name.id = static_cast<std::int64_t>(value);
  name.format = fileName.substr(dot + 1);
  if (!isPlainFormat(name.format)) return std::nullopt;
  return name;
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
