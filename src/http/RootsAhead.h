#pragma once

#include <string>

namespace HttpUtils {

// Reads the roots of `caFile` (the system's when empty) into their trust
// source now, on the calling thread, so that the first TLS connection that
// needs them finds them read. Nothing happens when they were read already;
// a file that cannot be read is left for that connection to report. Never
// throws. Meant for a worker, never the host's thread: a system store
// takes tens of milliseconds.
void readRootsAhead(const std::string& caFile);

}  // namespace HttpUtils
