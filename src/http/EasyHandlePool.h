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
// Thread safety: every member may be called from any thread. A handle taken
// belongs to the taking thread until it is given back. The kept handles are
// cleaned up by a thread of the pool, which runs only while handles are
// kept and ends once the last one is gone.
class EasyHandlePool {
 public:
  struct Limits {
    std::size_t mostKept = 16;                       // handles kept at most
    std::chrono::milliseconds idle{std::chrono::seconds(60)};  // how long one is kept unused
  };

  explicit EasyHandlePool(Limits limits);
  EasyHandlePool(const EasyHandlePool&) = delete;
  EasyHandlePool& operator=(const EasyHandlePool&) = delete;
  // Ends the cleaning thread, waiting for it, and cleans up every kept
  // handle. Handles still taken must not be given back afterwards.
  ~EasyHandlePool();

  // The pool of the gateway calls, for the whole process: room for the
  // calls a host makes at once, each connection kept for a minute unused.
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

  // Takes back a handle after its transfer (null: nothing happens), with
  // the trust its connections were verified against. It is reset and kept,
  // in the place of the oldest kept handle of another trust when the pool
  // is full, or cleaned up when the pool is full of handles of its trust or
  // its cleaning thread cannot start. The caller must not touch it
  // afterwards.
  void giveBack(CURL* handle, const void* trust = nullptr);

  // The number of handles kept now.
  std::size_t keptCount() const;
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
  // limit and cleans it up, until none is kept or the pool is destroyed.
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
  bool cleanerRunning = false;  // the cleaning thread runs and may touch the pool
  bool stopping = false;
};

}  // namespace HttpUtils
