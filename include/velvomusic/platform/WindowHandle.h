#pragma once

// The handle of the host window that receives playback notifications.
// On Windows it is the real HWND; elsewhere it is an opaque handle whose
// meaning is agreed between the host and the playback notification
// interface (PlaybackNotification.h).
#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
struct VelvoWindow;
typedef VelvoWindow* HWND;
#endif
