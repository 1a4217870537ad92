#pragma once

// The handle of the host window that receives playback notifications.
// On Windows it is the system's HWND; elsewhere it is an opaque handle whose
// meaning is agreed between the host and the playback notification
// interface (PlaybackNotification.h).
#if defined(_WIN32)
#if defined(NO_STRICT)
// Without STRICT, HWND is a plain handle: only <windows.h> itself says so.
#include <windows.h>
#else
// The type <windows.h> declares under STRICT (its default), declared here
// without it: a host's own <windows.h>, before or after, is left whole,
// with no macro of ours set (such as WIN32_LEAN_AND_MEAN).
struct HWND__;
typedef struct HWND__* HWND;
#endif
#else
#include <functional>

// HWND, PlaybackNotifyStatus and VelvoWindow, at global scope as the
// exported class takes them.
#include "../types/PosixWindow.inc"
#endif
