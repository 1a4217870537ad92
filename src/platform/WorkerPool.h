#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

namespace velvo_platform {

// The library's worker threads, shared by every service call of the
// process. A job runs on an idle worker, or on a new one when none is
// idle: there is no cap, so a job that blocks (a host callable waiting for
// another call's answer, say) never holds up another job. A worker left
// idle for the idle limit (about a minute) ends. Workers are LibraryThreads,
// so waitForLibraryThreads covers them.
//
// Thread safety: every function may be called from any thread, also from a
// job.

// Runs `job` on a worker. Throws std::system_error when no worker is idle
// and no thread can start; `job` is then destroyed unrun.
void runOnWorker(std::function<void()> job);

// While at least one drain is open, a worker whose job is done ends at once
// instead of waiting for the next job, and idle workers end now. Used by
// the wait before the library is unloaded.
void beginWorkerDrain();
void endWorkerDrain();

// The idle limit of every worker; the default is 60 s. Tests shorten it.
void setWorkerIdleLimit(std::chrono::milliseconds idle);

// Workers now waiting for a job, and workers running one.
std::size_t idleWorkerCount();
std::size_t busyWorkerCount();

}  // namespace velvo_platform
