#include "platform/ModuleLifetime.h"

#include <windows.h>

#include <mutex>

namespace velvo_platform {
namespace {

// An address inside this module, to name it by.
const char kInsideThisModule = 0;

}  // namespace

void keepModuleWhileThreadsRun() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The module holding this function: velvomusic.dll, or the program
    // itself in a static build. Pinned, it stays mapped until the process
    // ends, whatever FreeLibrary calls the host makes.
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&kInsideThisModule), &self);
  });
}

bool unloadMayWaitForThreads() { return false; }

}  // namespace velvo_platform
