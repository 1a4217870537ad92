#pragma once

namespace HttpUtils {

// Initialises libcurl for the whole process the first time it is called,
// from whichever thread comes first; every later call, on any thread, waits
// for that first one and returns its result. True when libcurl is ready.
// libcurl is never de-initialised: other threads may still be transferring
// when the process ends. OpenSSL is settled first (settleCryptoLibrary):
// it keeps its state through the process's exit, for the same reason.
bool ensureCurlGlobalInit();

}  // namespace HttpUtils
