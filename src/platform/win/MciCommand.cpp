#include "platform/MciCommand.h"

#include <windows.h>
#include <mmsystem.h>

#include <atomic>
#include <cwchar>

namespace velvo_platform {
namespace {

// The drivers of the devices we open (waveaudio, mpegvideo), as the
// system's MCI32 table names them.
struct Driver {
  const wchar_t* module;
  std::atomic<bool> pinned;
};
Driver drivers[] = {{L"mciwave.dll", {false}}, {L"mciqtz32.dll", {false}}};

// A device's play thread posts the end notification before it has left
// the driver's code, and a close that follows at once (the library's own
// for a track its wrapper left, or a host's on hearing the end) unloads a
// driver whose last device that was: the thread then runs on in unmapped
// code (Wine's waveaudio does so under load). A driver once loaded stays,
// pinned, for the process's life.
void pinLoadedDrivers() {
  for (Driver& driver : drivers) {
    if (driver.pinned.load(std::memory_order_relaxed)) continue;
    HMODULE module = nullptr;
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN, driver.module, &module)) {
      driver.pinned.store(true, std::memory_order_relaxed);
    }
  }
}

}  // namespace

// The notification of a play command sent with "notify" reaches `window`
// as the system's MM_MCINOTIFY message.
std::uint32_t sendPlaybackCommand(const wchar_t* command, wchar_t* reply,
                                  unsigned int replyLength, HWND window) {
  const MCIERROR error = ::mciSendStringW(command, reply, static_cast<UINT>(replyLength), window);
  if (error == 0 && std::wcsncmp(command, L"open ", 5) == 0) pinLoadedDrivers();
  return static_cast<std::uint32_t>(error);
}

}  // namespace velvo_platform
