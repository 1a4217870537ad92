#pragma once

namespace velvo_platform {

// How the library's own module outlives the threads it starts.
//
// POSIX: a host's dlclose unmaps the library once its destructors have run,
// so threads must have ended first (the host waits for them, and the
// library's unload hook ends the idle ones); nothing is pinned.
// Windows: the library's destructors run under the loader lock, where no
// thread can be waited for; the module is pinned instead when its first
// thread starts, so FreeLibrary never unmaps code that a thread runs.

// Called before each library thread starts; cheap after the first call.
void keepModuleWhileThreadsRun();

// Whether the unload hook may wait for threads to end (false on Windows).
bool unloadMayWaitForThreads();

}  // namespace velvo_platform
