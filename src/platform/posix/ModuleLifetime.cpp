/*
 * Holds no module loaded, and reports that an unload may wait for threads.
 */
#include "platform/ModuleLifetime.h"

namespace velvo_platform {

void keepModuleWhileThreadsRun() {}

bool unloadMayWaitForThreads() { return true; }

}  // namespace velvo_platform
