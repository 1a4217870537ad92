#include "platform/MciCommand.h"

#include <windows.h>
#include <mmsystem.h>

namespace velvo_platform {

// The notification of a play command sent with "notify" reaches `window`
// as the system's MM_MCINOTIFY message.
std::uint32_t sendPlaybackCommand(const wchar_t* command, wchar_t* reply,
                                  unsigned int replyLength, HWND window) {
  return static_cast<std::uint32_t>(
      ::mciSendStringW(command, reply, static_cast<UINT>(replyLength), window));
}

}  // namespace velvo_platform
