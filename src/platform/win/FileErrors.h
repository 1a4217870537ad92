#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/FileOps.h"

namespace velvo_platform {

// The one place where a system error code of a file call becomes a
// FileError. The C runtime leaves the system code of a failed stream call
// in _doserrno, so those map through here as well.
FileError fromSystemError(DWORD error);

}  // namespace velvo_platform
