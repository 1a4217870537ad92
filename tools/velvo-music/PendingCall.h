#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace velvo_cli {

// The answer of one asynchronous call of the wrapper, handed from the
// library's worker thread to the main thread. The worker calls progress()
// any number of times and finish() once; the main thread takes the events
// in order with next(). One mutex guards the queue and the answer; both
// threads touch them.
template <typename Answer>
class PendingCall {
 public:
  struct Event {
    enum Kind { Progress, Finished, Silent } kind = Silent;
    int percent = 0;        // for Progress
    Answer answer{};        // for Finished
  };

  void progress(int percent) {
    {
      std::lock_guard<std::mutex> lock(guard);
      percents.push_back(percent);
    }
    changed.notify_one();
  }

  void finish(Answer value) {
    {
      std::lock_guard<std::mutex> lock(guard);
      if (answer) return;
      answer = std::move(value);
    }
    changed.notify_one();
  }

  // The next event: a progress report, the answer once every earlier report
  // was taken, or Silent when nothing arrived for `silence`.
  Event next(std::chrono::duration<double> silence) {
    std::unique_lock<std::mutex> lock(guard);
    const bool woke = changed.wait_for(lock, silence, [this] {
      return !percents.empty() || answer.has_value();
    });
    Event event;
    if (!woke) return event;
    if (!percents.empty()) {
      event.kind = Event::Progress;
      event.percent = percents.front();
      percents.pop_front();
      return event;
    }
    event.kind = Event::Finished;
    event.answer = *answer;
    return event;
  }

 private:
  std::mutex guard;
  std::condition_variable changed;
  std::deque<int> percents;
  std::optional<Answer> answer;
};

// Waits, at most `limit`, until `state` has no owner but the caller: the
// library has released the callables that held it, so its worker thread
// is done with this call.
template <typename T>
void waitForRelease(const std::shared_ptr<T>& state,
                    std::chrono::milliseconds limit = std::chrono::milliseconds(2000)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (state.use_count() > 1 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace velvo_cli
