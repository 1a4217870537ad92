#pragma once

namespace velvo_platform {

// Ends the threads the playback device keeps for tracks that do not play
// (nothing can end there until a play or resume, which start them again).
// POSIX: the watcher thread of every open device that does not play.
// Windows: nothing; the system's device has no thread of ours. Any thread
// but a library thread; never throws.
void parkIdlePlaybackThreads();

}  // namespace velvo_platform
