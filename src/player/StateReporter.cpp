#include "player/StateReporter.h"

#include <utility>

#include "platform/Log.h"

namespace velvo_player {

StateReporter::StateReporter() : core(std::make_shared<Core>()) {}

StateReporter::~StateReporter() {
  PlaybackStateCallback released;  // let go of unlocked
  {
    std::lock_guard<std::mutex> lock(core->guard);
    core->ending = true;
    core->queue.clear();
    released = std::move(core->callback);
    core->callback = nullptr;
    // Never joined here: the thread may be this one, or in the host's
    // callable. It ends by itself.
    worker.detach();
  }
  core->wake.notify_all();
}

void StateReporter::setCallback(PlaybackStateCallback given) {
  PlaybackStateCallback old;  // released after the lock, never called
  std::lock_guard<std::mutex> lock(core->guard);
  old = std::move(core->callback);
  core->callback = std::move(given);
}

StateReporter::Hold::Hold(const StateReporter& reporter) : core(reporter.core) {
  std::lock_guard<std::mutex> lock(core->guard);
  ++core->holds;
}

StateReporter::Hold::~Hold() {
  std::lock_guard<std::mutex> lock(core->guard);
  if (--core->holds == 0) core->wake.notify_all();
}

void StateReporter::report(PlaybackState state, const std::string& error) {
  if (state == PlaybackState::Failed && velvo_platform::logEnabled(LogLevel::Warning)) {
    velvo_platform::logLine(LogLevel::Warning, "player", "playback device error: " + error);
  }
  // Notified under the lock: once it is let go, a call may start and
  // destroy this reporter.
  try {
    std::lock_guard<std::mutex> lock(core->guard);
    if (core->ending) return;
    if (state == PlaybackState::Playing && core->starved) state = PlaybackState::Buffering;
    if (state == PlaybackState::Stopped || state == PlaybackState::Completed || state == PlaybackState::Failed) {
      core->starved = false;
    }
    queueLocked(state, error);
    core->wake.notify_one();
  } catch (...) {
    // No memory or no thread: this change is not reported.
  }
}

void StateReporter::queueLocked(PlaybackState state, const std::string& error) {
  if (core->haveLast && core->last == state && state != PlaybackState::Failed) return;
  // Kept without a callable too, so one set later hears only changes.
  core->haveLast = true;
  core->last = state;
  if (!core->callback) return;
  if (!worker.joinable()) {
    std::shared_ptr<Core> shared = core;
    worker = velvo_platform::LibraryThread([shared] { run(shared); });
  }
  core->queue.push_back(Report{state, state == PlaybackState::Failed ? error : std::string()});
}

void StateReporter::buffering(bool waiting) {
  try {
    std::lock_guard<std::mutex> lock(core->guard);
    if (core->ending) return;
    core->starved = waiting;
    if (!core->haveLast) return;
    if (waiting && core->last == PlaybackState::Playing) {
      queueLocked(PlaybackState::Buffering, std::string());
    } else if (!waiting && core->last == PlaybackState::Buffering) {
      queueLocked(PlaybackState::Playing, std::string());
    }
    // Under the lock, as report: once it is let go the reporter may be gone.
    core->wake.notify_one();
  } catch (...) {
    // No memory or no thread: this change is not reported.
  }
}

void StateReporter::forgetWaiting() {
  std::lock_guard<std::mutex> lock(core->guard);
  core->starved = false;
}

void StateReporter::run(const std::shared_ptr<Core>& core) {
  std::unique_lock<std::mutex> lock(core->guard);
  for (;;) {
    core->wake.wait(lock, [&] { return core->ending || (!core->queue.empty() && core->holds == 0); });
    if (core->ending) return;
    Report next = std::move(core->queue.front());
    core->queue.pop_front();
    PlaybackStateCallback call;
    try {
      call = core->callback;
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
