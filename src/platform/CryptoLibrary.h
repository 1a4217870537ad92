#pragma once

namespace velvo_platform {

// Tells OpenSSL, once per process and before the library's first use of
// it, how this library needs it to behave: no clean-up of its own at
// process exit, since a thread of ours may still be signing or
// transferring while the process ends and would find OpenSSL's locks and
// tables freed under it (the memory goes back with the process anyway);
// on Windows, whose OpenSSL is the library's own, no configuration file
// either. Has no effect when something in the process used OpenSSL first.
// Any thread; every later call returns at once.
void settleCryptoLibrary();

}  // namespace velvo_platform
