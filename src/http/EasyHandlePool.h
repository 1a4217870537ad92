#pragma once

#include <curl/curl.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

namespace HttpUtils {

// Keeps libcurl easy handles between transfers, so that a transfer finds
// the open connection (and the DNS and TLS session caches) an earlier one
// left in its handle instead of connecting again. Each easy handle keeps its
// own connections: no connection cache is shared between handles.
//
// A handle given back is reset at once (curl_easy_reset: every option back
// to its default, live connections and caches kept), so a kept handle holds
// nothing of the finished transfer and every transfer sets all its options
// again. A handle kept longer than the idle limit is cleaned up, closing its
// connections; so is one given back while the pool already holds its most.
//
// The pool keeps as many handles as were in use at once lately, up to its
// limit: a handle is made only when none is kept, and the one unused the
// longest is the first to reach the idle limit, so a burst's extra handles
// go a minute after the burst.
//
// Thread safety: every member may be called from any thread. A handle taken
// belongs to the taking thread until it is given back. The kept handles are
// cleaned up by a thread of the pool (a LibraryThread), which runs only
// while handles are kept or out and ends as soon as none is left; giving a
// handle back wakes it only when the oldest kept handle changes.
class EasyHandlePool {
 public:
  static constexpr std::size_t kDefaultMostKept = 128;
  // Bounds of setMostKept.
  static constexpr std::size_t kFewestKept = 1;
  static constexpr std::size_t kMostKept = 1024;

  struct Limits {
    std::size_t mostKept = kDefaultMostKept;          // handles kept at most
    std::chrono::milliseconds idle{std::chrono::seconds(60)};  // how long one is kept unused
  };

  explicit EasyHandlePool(Limits limits);
  EasyHandlePool(const EasyHandlePool&) = delete;
  EasyHandlePool& operator=(const EasyHandlePool&) = delete;
  // Ends the cleaning thread, waiting for it, and cleans up every kept
  // handle. Handles still taken must not be given back afterwards.
  ~EasyHandlePool();

  // The pool of the gateway calls and the downloads, for the whole process:
  // room for the calls a host makes at once, each connection kept for a
  // minute unused.
  // Created on first use and never destroyed, so that a call still running
  // while the process ends finds it.
  static EasyHandlePool& gateway();

  // A handle for one transfer with every option at its default: of those
  // given back with `trust`, the one given back last (its connections the
  // most recently used), else a new one. Null when libcurl cannot be
  // initialised or make a handle. `trust` names what the peers of the
  // handle's connections were verified against: a connection is never
  // reused by a transfer of other trust.
  CURL* take(const void* trust = nullptr);

  // A new handle, never a kept one: its first transfer opens a connection
  // of its own. Given back like any other. Null as take.
  CURL* takeNew();
  // Cleans up a taken handle instead of keeping it (one whose state after a
  // failed transfer is not to be trusted again). Null: nothing happens.
  void discard(CURL* handle);

  // Takes back a handle after its transfer (null: nothing happens), with
  // the trust its connections were verified against. It is reset and kept,
  // in the place of the oldest kept handle of another trust when the pool
  // is full, or cleaned up when the pool is full of handles of its trust or
  // its cleaning thread cannot start. The caller must not touch it
  // afterwards.
  void giveBack(CURL* handle, const void* trust = nullptr);

  // The number of handles kept now.
  std::size_t keptCount() const;
  // Whether the cleaning thread runs now.
  bool cleanerRuns() const;
  // Changes how many handles are kept at most, clamped to [kFewestKept,
  // kMostKept]; handles kept beyond it are cleaned up at once.
  void setMostKept(std::size_t most);
  // Cleans up every kept handle now; the cleaning thread ends unless
  // handles are out, and then once they are all back and gone. Handles
  // given back afterwards are kept again as usual.
  void releaseKept();
  // Changes how long a handle is kept unused; handles already kept are
  // measured against the new limit at once.
  void setIdleLimit(std::chrono::milliseconds idle);

 private:
  struct Kept {
    CURL* handle;
    std::chrono::steady_clock::time_point since;
    const void* trust;  // compared only, never followed
  };

  // The cleaning thread: waits for the oldest kept handle to reach the idle
  // limit and cleans it up, until none is kept or out, or the pool is
  // destroyed.
  void cleanIdle();
  // Starts the cleaning thread unless it runs; false when it cannot start.
  // Called with `guard` held.
  bool ensureCleaner();

  // Guards everything below; touched by every thread that takes or gives
  // back a handle and by the cleaning thread.
  mutable std::mutex guard;
  std::condition_variable changed;
  Limits limits;
  std::vector<Kept> kept;  // oldest first
  std::size_t out = 0;  // handles taken and not yet given back
  bool cleanerRunning = false;  // the cleaning thread runs and may touch the pool
  bool stopping = false;
};

}  // namespace HttpUtils
