#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace velvo_platform {

// A thread of the library, counted from its start until it has been joined,
// so that a host can wait until none is left before it unloads the library
// (waitForLibraryThreads). Use it like std::thread, with one difference:
// detach hands the thread to the library, which joins it once its body has
// returned, so even a detached thread is known to have left the library's
// code when the count reaches zero.
//
// Thread safety: one LibraryThread object belongs to one owner thread; the
// count and the detached threads are guarded inside and shared by all.
class LibraryThread {
 public:
  LibraryThread();
  // Starts `body` on a new thread. Anything `body` throws ends there.
  // Throws std::system_error when no thread can start; `body` is then
  // destroyed unrun and nothing is counted.
  explicit LibraryThread(std::function<void()> body);
  LibraryThread(LibraryThread&& other) noexcept;
  LibraryThread& operator=(LibraryThread&& other) noexcept;
  LibraryThread(const LibraryThread&) = delete;
  LibraryThread& operator=(const LibraryThread&) = delete;
  // Joins the thread if the owner has neither joined nor detached it.
  ~LibraryThread();

  bool joinable() const;
  std::thread::id get_id() const;
  // Waits for the body to return and for the thread to end.
  void join();
  // Gives the thread to the library: it is joined once its body returns.
  void detach();

 private:
  struct Started;
  std::unique_ptr<Started> started;
};

// True on a thread started as a LibraryThread.
bool onLibraryThread();

// How many library threads are started and not yet joined.
int libraryThreadCount();

// Joins every detached thread whose body has returned, then waits, at most
// until `deadline`, until no library thread is left (those still running
// are joined as they end). True when none is left.
bool waitForLibraryThreads(std::chrono::steady_clock::time_point deadline);

}  // namespace velvo_platform
