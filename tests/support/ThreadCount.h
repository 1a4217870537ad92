#pragma once

#include <dirent.h>

#include <chrono>
#include <thread>

namespace velvo_test {

// The threads of this process now, as Linux lists them; 0 where the system
// has no /proc (the checks built on it then hold trivially).
inline int threadCount() {
  int count = 0;
  if (DIR* tasks = ::opendir("/proc/self/task")) {
    while (const dirent* entry = ::readdir(tasks)) {
      if (entry->d_name[0] != '.') ++count;
    }
    ::closedir(tasks);
  }
  return count;
}

// Waits, bounded, until no more threads run than `baseline`.
inline bool threadsBackTo(int baseline, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (threadCount() > baseline) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace velvo_test
