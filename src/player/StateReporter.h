#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include <velvomusic/player/PlaybackState.h>

#include "platform/LibraryThreads.h"

namespace velvo_player {

// Hands the player's state changes to the host's state callable on a
// thread of its own, in order, once per change: a report of the state
// last reported is dropped (Failed excepted, each failure being news).
//
// Thread safety: every member may be called from any thread, the
// reporting one included (a state callable may call the player, or destroy
// it); the callable runs with no lock held. The thread starts with the
// first report. While a Hold lives no call starts, so an operation that
// holds the reports from its start to its return is never under way when
// a callable it made reports for destroys the player. The destructor drops the reports not yet made and does not
// wait for a call that runs: the thread, which shares what it uses with
// the reporter, ends once that call returns and releases the callable
// then (the library joins it; waitUntilIdle covers it).
class StateReporter {
 public:
  StateReporter();
  StateReporter(const StateReporter&) = delete;
  StateReporter& operator=(const StateReporter&) = delete;
  ~StateReporter();

  // Replaces the callable (empty: none); reports already queued go to the
  // new one. Never throws.
  void setCallback(PlaybackStateCallback callback);

  // Queues `state` (with `error` for Failed) unless it repeats the last
  // one; dropped when there is no callable or no thread can start. Never
  // throws.
  void report(PlaybackState state, const std::string& error = std::string());

  // The track waits for bytes (true) or has them again (false): Buffering
  // is reported in place of Playing while it waits, and Playing again when
  // the wait ends while Buffering was the last report. A report of
  // Stopped, Completed or Failed, and forgetWaiting, end the wait. Never
  // throws.
  void buffering(bool waiting);
  void forgetWaiting();

 private:
  struct Core;

 public:
  // Keeps the queued reports from the callable while it lives (a call
  // already running goes on); they follow, in order, once the last hold
  // ends. Holds nest and may be taken on any thread, the reporting one
  // included; ending one never touches the reporter, which may be gone by
  // then. Never throws.
  class Hold {
   public:
    explicit Hold(const StateReporter& reporter);
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    ~Hold();

   private:
    std::shared_ptr<Core> core;
  };

 private:
  struct Report {
    PlaybackState state;
    std::string error;
  };
  // What the reporting thread uses; shared by the reporter and that thread.
  struct Core {
    // Guards everything below; taken by the reporting threads and the
    // reporter's thread, never while the callable runs.
    std::mutex guard;
    std::condition_variable wake;
    PlaybackStateCallback callback;
    std::deque<Report> queue;
    bool haveLast = false;
    PlaybackState last = PlaybackState::Stopped;
    bool ending = false;
    // Holds alive; no call starts while above 0.
    int holds = 0;
    bool starved = false;  // the track waits for bytes
  };
  static void run(const std::shared_ptr<Core>& core);
  // Queues `state` unless it repeats the last; core->guard held. May throw.
  void queueLocked(PlaybackState state, const std::string& error);

  std::shared_ptr<Core> core;
  // A library thread, so waitUntilIdle and the unload wait cover it.
  // Guarded by core->guard.
  velvo_platform::LibraryThread worker;
};

}  // namespace velvo_player
