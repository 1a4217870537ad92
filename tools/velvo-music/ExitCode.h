#pragma once

namespace velvo_cli {

// What velvo-music returns to its caller.
enum ExitCode : int {
  kExitOk = 0,        // the command did what it was asked
  kExitFailed = 1,    // a call failed or did not answer in time
  kExitUsage = 2,     // the command line or its settings file is wrong
  kExitInterrupted = 130,  // Ctrl-C cancelled a download (128 + SIGINT, as shells report it)
};

}  // namespace velvo_cli
