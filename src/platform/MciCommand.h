#pragma once

#include <cstdint>

#include <velvomusic/platform/WindowHandle.h>

namespace velvo_platform {

// Sends one command string to the playback device, in the shape of the
// Windows multimedia command interface: `command` is the wide command text;
// `reply` (may be null) receives the answer of a status query, at most
// `replyLength` characters including the terminating null; `window` is the
// notification target of a command sent with "notify" (null for none).
// Returns 0 on success and a non-zero MCI-style error code otherwise.
//
// Windows: the system's mciSendStringW; after a successful open, the
// device drivers loaded are kept loaded for the process's life, so a
// driver's play thread that is still leaving it when its end notification
// has been heard and the device closed never runs in unloaded code. The
// open command is limited by its device: the waveaudio device (WAV) opens
// a path of at most 259 characters (MAX_PATH less the terminating null),
// the extended-length form ("\\?\") included, and answers a longer one as a
// missing file (275); Wine's mpegvideo device (MP3) opens longer ones. So a cache file
// past that limit downloads but may not play.
// Elsewhere: our own device that understands open "<path>" alias <name>,
// play <name> [repeat] [notify], stop <name>, pause <name>, resume <name>,
// close <name>, status <name> length|position (milliseconds)|mode, seek <name>
// to <ms>|start|end and setaudio <name> volume to <0..1000>, and answers
// and notifies as Windows' waveaudio device does: stop and pause both keep
// the position, but only a pause keeps a pending notification and takes a
// resume (a play continues after a stop); a stop, a seek, a close and a
// new play end a pending notification; a seek leaves the track stopped at
// its place and refuses one past the end. setaudio and play's repeat,
// which waveaudio lacks, are taken as Windows' mpegvideo device takes
// them, for files other than WAV. Aliases are process-wide.
// Safe to call from any thread; never throws.
std::uint32_t sendPlaybackCommand(const wchar_t* command, wchar_t* reply,
                                  unsigned int replyLength, HWND window);

}  // namespace velvo_platform
