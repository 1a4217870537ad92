#pragma once

#include <chrono>
#include <thread>

namespace velvo_test {

// Polls `done` every 10 ms for at most `timeout`, a bound only a hang
// reaches; true once it holds.
template <typename Done>
bool eventually(Done done, std::chrono::milliseconds timeout = std::chrono::milliseconds(60000)) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace velvo_test
