#pragma once

namespace velvo_cli {

// What velvo-music returns to its caller.
enum ExitCode : int {
  kExitOk = 0,        // the command did what it was asked
  kExitFailed = 1,    // a call failed or did not answer in time
  kExitUsage = 2,     // the command line or its settings file is wrong
};

}  // namespace velvo_cli
