#pragma once

// How the host learns that a track started by playMusic has ended.
//
// Windows: the HWND given to playMusic is the host's window; it receives the
// multimedia command interface's own MM_MCINOTIFY message (wParam: the
// status MCI_NOTIFY_SUCCESSFUL, _SUPERSEDED, _ABORTED or _FAILURE) on the
// thread that owns the window. Nothing here is needed.
//
// Linux and other POSIX systems: the HWND is a pointer to a VelvoWindow that
// the host owns (or null for no notification). The library copies the
// window's onPlaybackEnd callable when the play command is sent, so the host
// may change or destroy its VelvoWindow afterwards; it is called exactly once
// for every track played with a non-empty callable, with the same HWND value
// (an identity only; the library never reads the VelvoWindow again) and the
// status:
//   Successful  the track played to its end;
//   Aborted     the device was stopped or closed (stopMusic, closeMusic,
//               the next playMusic) before the end;
//   Failure     the device reported an error while playing.
// Superseded keeps its Windows value; the wrapper closes a track before it
// plays the next, so the host hears Aborted there. What seekMusic and a
// loop's restart end inside the device is not passed on: one playMusic,
// one notification, on both systems. pauseMusic keeps the
// notification pending and resumeMusic goes on with it, so a paused track
// that is resumed and ends notifies Successful once. The callable runs on
// the library's playback notification thread, one process-wide thread that
// delivers every notification in order; never on the host's calling thread
// and never with a lock of the library held. It must not call the wrapper
// (whose operations belong to the host's calling thread): hand the event to
// that thread instead, as a window message would be. It should return soon,
// since later notifications wait for it.

// Windows needs nothing more than HWND; elsewhere WindowHandle.h defines
// PlaybackNotifyStatus and VelvoWindow beside it.
#include "WindowHandle.h"
