#include "player/StateReporter.h"

#include <utility>

#include "platform/Log.h"

namespace velvo_player {

StateReporter::~StateReporter() {
  {
    std::lock_guard<std::mutex> lock(guard);
    ending = true;
    queue.clear();
  }
  wake.notify_all();
  if (worker.joinable()) worker.join();
}

void StateReporter::setCallback(PlaybackStateCallback given) {
  PlaybackStateCallback old;  // released after the lock, never called
  std::lock_guard<std::mutex> lock(guard);
  old = std::move(callback);
  callback = std::move(given);
}

void StateReporter::report(PlaybackState state, const std::string& error) {
  if (state == PlaybackState::Failed && velvo_platform::logEnabled(LogLevel::Warning)) {
    velvo_platform::logLine(LogLevel::Warning, "player", "playback device error: " + error);
  }
  try {
    std::lock_guard<std::mutex> lock(guard);
    if (ending) return;
    if (haveLast && last == state && state != PlaybackState::Failed) return;
    // Kept without a callable too, so one set later hears only changes.
    haveLast = true;
    last = state;
    if (!callback) return;
    if (!worker.joinable()) worker = velvo_platform::LibraryThread([this] { run(); });
    queue.push_back(Report{state, state == PlaybackState::Failed ? error : std::string()});
  } catch (...) {
    // No memory or no thread: this change is not reported.
    return;
  }
  wake.notify_one();
}

void StateReporter::run() {
  std::unique_lock<std::mutex> lock(guard);
  for (;;) {
    wake.wait(lock, [this] { return ending || !queue.empty(); });
    if (ending) return;
    Report next = std::move(queue.front());
    queue.pop_front();
    PlaybackStateCallback call;
    try {
      call = callback;
    } catch (...) {
      // No memory for the copy: this report is dropped.
    }
    lock.unlock();
    if (call) {
      try {
        call(next.state, next.error);
      } catch (...) {
        // The host's exception must not end the reporting thread.
      }
    }
    call = nullptr;
    lock.lock();
  }
}

}  // namespace velvo_player
