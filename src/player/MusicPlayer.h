#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include <velvomusic/platform/WindowHandle.h>
#include <velvomusic/player/PlayResult.h>

#include "player/PeriodicTimer.h"
#include "player/PlayerState.h"

// The host's tick callable: called with the current id once a second; true
// ends the calls.
using PlayerTickCallback = std::function<bool(std::int64_t id)>;

// Sends one command text to the playback device: (command, reply buffer or
// null, its length in characters, notification window or null); 0 is
// success. The default is velvo_platform::sendPlaybackCommand.
using PlaybackCommandSender = std::function<std::uint32_t(
    const std::wstring& command, wchar_t* reply, unsigned int replyLength, HWND window)>;

// Plays one local audio file at a time on the device alias "MusicInput",
// with a completion notification to the host's window, and calls the
// host's tick callable once a second while a track played with one is
// current.
//
// Thread safety: play, stop, pause, resume, length, position and state run
// on the host's calling thread, one at a time; every command is sent from
// there. The tick task runs on the timer's worker thread. The fields both
// threads touch (currentId, tickCallback) are guarded by trackLock;
// the tick callable is copied under it and called without it, so stop and
// play, which wait for the timer's current run, cannot deadlock with it.
// A tick callable must not wait for the thread that calls play or stop.
class MusicPlayer {
 public:
  // A player on the system's playback device.
  MusicPlayer();
  // A player that sends its commands through `sender`.
  explicit MusicPlayer(PlaybackCommandSender sender);
  MusicPlayer(const MusicPlayer&) = delete;
  MusicPlayer& operator=(const MusicPlayer&) = delete;
  // Stops the timer and releases the tick callable; sends no command, so a
  // track that plays goes on and the alias stays taken.
  virtual ~MusicPlayer();

  // Plays the file at `path` (UTF-8). The id of the current ticking track
  // stops it instead (Stopped, nothing opened). Otherwise stops what is
  // open, opens and plays the file with `window` as notification target;
  // Started or Failed. The device is given the path as playablePath names
  // it (on Windows its short form where the device cannot take it whole);
  // a path it cannot reach at all, or one holding a double quotation mark,
  // is refused (Failed, nothing sent); when the play command fails after a successful
  // open the device is closed again. With a non-empty `onTick` the track
  // becomes current and ticks start. Throws std::system_error when the
  // timer thread cannot start.
  PlayResult play(std::int64_t id, const std::string& path, PlayerTickCallback onTick,
                  HWND window);

  // Ends the ticks and closes the device if one is open. True when a
  // device was open and the close command succeeded; false when idle
  // (nothing sent) or the command failed.
  bool stop();

  // Pauses a playing track where it is: false, sending nothing, unless the
  // state is Playing. The state becomes Paused before "pause MusicInput" is
  // sent, whatever its outcome; true when the device accepted it. The
  // device keeps the position and the pending end-of-track notification.
  bool pause();

  // Goes on with a paused track from where it paused: false, sending
  // nothing, unless the state is Paused; then "resume MusicInput", and the
  // state becomes Playing only when the device accepted it (true).
  bool resume();

  // The device's length and position of the open track, in its default
  // unit (milliseconds for the devices in use): 0 when idle (nothing sent)
  // or when the status query fails.
  int length();
  int position();

  // The recorded device state.
  PlayerState state() const;

  // The id of the current ticking track; 0 when none.
  std::int64_t currentTrack() const;

 private:
  // Sends `command` through this player's sender; see PlaybackCommandSender.
  std::uint32_t sendCommand(const std::wstring& command, wchar_t* reply = nullptr,
                            unsigned int replyLength = 0, HWND window = nullptr);
  // A status query's number; 0 when idle or when the query fails.
  int queryStatus(const std::wstring& command);
  // Once per interval on the timer's worker thread.
  void tick();
  // Clears the ticking track under trackLock; the old callable is handed
  // back so the caller destroys it outside the lock.
  PlayerTickCallback clearTrack();

  // Guards currentId, tickCallback and generation; taken by the host's
  // thread (play, stop, destructor) and by the timer's worker (tick).
  // Never held while calling the host or waiting for the timer.
  mutable std::mutex trackLock;
  // Id of the current ticking track; 0 means none.
  std::int64_t currentId = 0;
  // Host's thread only.
  PlayerState playerState = PlayerState::Idle;
  // The host's tick callable of the current track.
  PlayerTickCallback tickCallback;
  // Counts every change of the ticking track, so a tick that returned true
  // clears the track only if it is still the one it called.
  std::uint64_t generation = 0;
  // Set at construction, then only read (host's thread).
  PlaybackCommandSender sender;
  // Declared last: destroyed first, after the destructor has stopped it.
  PeriodicTimer timer;
};
