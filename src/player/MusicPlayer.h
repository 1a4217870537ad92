#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <velvomusic/platform/WindowHandle.h>
#include <velvomusic/player/PlayResult.h>
#include <velvomusic/player/PlaybackState.h>

#include "platform/ArrivingFile.h"
#include "platform/PlaybackRelay.h"
#include "player/EndRoute.h"
#include "player/StateReporter.h"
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
// and calls the host's tick callable once per tick interval while a track
// played with one is current. Every play command names the player's own
// notification relay, which hands each end on to the host's window: the
// host hears exactly one end per playMusic (Successful at the end of a
// track not looping, Aborted when it is stopped or replaced, Failure), and
// none for what a seek or a loop's restart ends inside the device.
//
// Thread safety: play, stop, pause, resume, seek, length, position and the
// setters are called on the host's calling thread, one at a time; their
// commands are sent from the relay's thread (on Windows; from the caller's
// elsewhere), which also runs the relay's handler (a loop's restart, the
// end reports), so one thread sends every command. The tick task runs on
// the timer's worker thread. The fields both of those threads
// touch with the host's are guarded: currentId and tickCallback by
// trackLock, the device's state and the commands by deviceLock. The tick
// callable is copied under trackLock and called without it; no host
// callable runs under deviceLock (state changes go through the reporter's
// thread). A tick callable must not wait for the thread that calls play or
// stop. Each of play, stop, pause, resume and seek holds the state reports
// back until it returns (StateReporter::Hold): a state callable that
// destroys the player, which may well come with the report of the very
// operation the host's thread is still in, never frees it under that
// operation.
class MusicPlayer {
 public:
  // A player on the system's playback device.
  MusicPlayer();
  // A player that sends its commands through `sender`.
  explicit MusicPlayer(PlaybackCommandSender sender);
  MusicPlayer(const MusicPlayer&) = delete;
  MusicPlayer& operator=(const MusicPlayer&) = delete;
  // Ends the ticks and releases the tick callable without waiting for one
  // that runs on the timer's thread (it is released once it returns, and
  // the player is not touched after it). A track that plays goes on to its
  // end, unheard by the host, and the library then closes the device so
  // the next player can open it (a repeating play is first turned into
  // one that ends); a paused track, or one that has ended, is closed at
  // once. May run inside the player's own tick, state or end callable.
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
  // With `arriving`, the track is the download that file names, played
  // as it arrives (the device must have been told, see
  // MusicOutputs::streamNext): while a read of it waits for bytes the
  // state is Buffering in place of Playing, and a failure of the download
  // is reported Failed with the download's words.
  PlayResult play(std::int64_t id, const std::string& path, PlayerTickCallback onTick,
                  HWND window, std::shared_ptr<velvo_platform::ArrivingFile> arriving = nullptr);

  // How far ahead of the position the open track's bytes reach, in
  // milliseconds ("status MusicInput buffered"; for a device that cannot
  // say, a whole file: its length less the position). 0 when idle.
  int bufferedMs();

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
  // nothing, unless the state is Paused; then "resume MusicInput" ("play
  // MusicInput notify" after a seek, which stops the device), and the
  // state becomes Playing only when the device accepted it (true).
  bool resume();

  // Moves the open track to `milliseconds`, clamped to 0 and its length:
  // "seek MusicInput to N", then, for a playing track, "play MusicInput
  // notify", so it plays on and keeps its one end report; a paused track
  // stays paused at the place. False when idle (nothing sent), when the
  // length cannot be read or the device refuses the seek (a playing track
  // is then played on from where the device stands).
  bool seek(int milliseconds);

  // The volume, 0 to 100 percent, for the open track and the ones after
  // it: "setaudio MusicInput volume to N" (N = 10 x percent); a device
  // without that command (waveaudio answers 261) gets the process's output
  // volume instead (velvo_platform::setOutputVolume), which is put back to
  // 100 once a track takes setaudio again. False for a value outside 0 to
  // 100 (nothing changes) or when the open track's device refused both;
  // the value is kept for the next track all the same. Before any call,
  // 100 and nothing is sent.
  bool setVolume(int percent);
  int volume() const;

  // Whether a track starts again at its end, for the open track and the
  // ones after it. A device that takes "play MusicInput repeat notify"
  // (mpegvideo) repeats by itself without a gap; for one that does not
  // (waveaudio) the player sends "seek MusicInput to start" and "play
  // MusicInput notify" as soon as the end is reported. The host hears
  // neither end.
  void setLoop(bool loop);
  bool loop() const;

  // The host's state callable (empty: none), called on the reporter's
  // thread once per change; see PlaybackState.
  void setStateCallback(PlaybackStateCallback callback);

  // Milliseconds between ticks, 100 to 1000 (1000 at construction); false,
  // changing nothing, outside that. A running timer takes it from its next
  // wait on.
  bool setTickInterval(int milliseconds);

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
  // The same, under deviceLock held by the caller; false when it fails.
  bool queryStatusLocked(const std::wstring& command, int& value);
  // Plays the open track: "play MusicInput repeat notify" when looping and
  // the device takes it, else "play MusicInput notify", to the relay (to
  // `hostWindow` when there is none). When accepted, the play owes the
  // host's end; with `replacing`, the play it replaces owes none.
  // deviceLock held.
  std::uint32_t playLocked(bool replacing);
  // Marks the end the live play owes as one the host does not hear.
  // deviceLock held.
  void swallowLiveEndLocked();
  // Sends the volume to the open track. deviceLock held.
  bool applyVolumeLocked();
  // stop's work under deviceLock; reports Stopped.
  bool closeLocked();
  // The work of pause, resume and seek; each takes deviceLock.
  bool pauseLocked();
  bool resumeLocked();
  bool seekLocked(int milliseconds);
  // Runs `task` where the device takes its commands: on the relay's thread
  // (see PlaybackRelay::run), or here without a relay. `task` throws nothing.
  void onDevice(const std::function<void()>& task);
  // The relay's handler: one end of one play command, in command order,
  // under the route's guard; hands back the host's end call, which the
  // route makes after letting go of the guard.
  velvo_player::EndRoute::FollowUp onDeviceEnd(unsigned status, std::intptr_t tag);
  // The destructor's work on the device: closes it, or hands the track
  // that still plays (with the relay) to the library.
  void leaveTrack();
  // Whether the player still exists, for the timer's task: guards the
  // player's fields from a tick whose callable ran while the player was
  // destroyed. `guard` is held only around the tick's short steps.
  struct Life {
    std::mutex guard;
    bool alive = true;
  };
  // Once per interval on the timer's worker thread. Static: `self` is used
  // only while `life` says it exists.
  static void tick(MusicPlayer* self, const std::shared_ptr<Life>& life);
  // Clears the ticking track under trackLock; the old callable is handed
  // back so the caller destroys it outside the lock.
  PlayerTickCallback clearTrack();

  // Guards currentId, tickCallback and generation; taken by the host's
  // thread (play, stop, destructor) and by the timer's worker (tick).
  // Never held while calling the host or waiting for the timer.
  mutable std::mutex trackLock;
  // Id of the current ticking track; 0 means none.
  std::int64_t currentId = 0;
  // One play command whose end the device still owes, in command order.
  struct OwedEnd {
    std::function<void(unsigned, std::intptr_t)> toHost;  // empty: no host window
    bool swallowed;  // ended by our own seek or restart: the host hears nothing
  };

  // Guards the fields from here to `sender`'s and the commands sent;
  // taken by the host's thread and the relay's. Never held while a host
  // callable runs or while waiting for the timer.
  mutable std::mutex deviceLock;
  PlayerState playerState = PlayerState::Idle;
  // A seek stopped the paused device, or the loop changed while paused:
  // resume must play; in the second case the paused play is replaced.
  bool resumeByPlay = false;
  bool resumeReplaces = false;
  // The live play repeats by itself; the open track's device refused a
  // repeating play (waveaudio), so a loop restarts at each end instead.
  bool playRepeats = false;
  bool repeatRefused = false;
  std::deque<OwedEnd> owedEnds;
  // The host's end reporter and window of the open track.
  std::function<void(unsigned, std::intptr_t)> hostReporter;
  HWND hostWindow = nullptr;
  bool looping = false;
  int volumePercent = 100;
  // The process's output volume was changed for a device without setaudio.
  bool outputVolumeChanged = false;
  // The host's tick callable of the current track.
  PlayerTickCallback tickCallback;
  // Counts every change of the ticking track, so a tick that returned true
  // clears the track only if it is still the one it called.
  std::uint64_t generation = 0;
  // The download the open track is read from; null for a whole file.
  std::shared_ptr<velvo_platform::ArrivingFile> streamFile;
  // Set at construction, then only read.
  PlaybackCommandSender sender;
  // Own thread; safe from every thread.
  velvo_player::StateReporter reporter;
  // Shared with the timer's task; see Life.
  std::shared_ptr<Life> life = std::make_shared<Life>();
  // How a streamed track's waits reach the reporter: the observer of each
  // play holds the link and the play's token, and is heard only while
  // that play is the open one and the player exists. `guard` is taken by
  // the decoder's reading thread and the command thread, never while a
  // command is sent.
  struct WaitLink {
    std::mutex guard;
    velvo_player::StateReporter* reporter = nullptr;
    std::uint64_t token = 0;
  };
  std::shared_ptr<WaitLink> waitLink = std::make_shared<WaitLink>();
  // Cuts the observer of the open play off. deviceLock held.
  void cutWaitLinkLocked();
  // Where the relay's ends go: this player, then the lingering track.
  std::shared_ptr<velvo_player::EndRoute> route = std::make_shared<velvo_player::EndRoute>();
  // Made at construction; reset first by the destructor, which waits for a
  // handler that runs. Null when it could not be made: play commands then
  // name the host's window, as without one (no loop, no end reports).
  std::unique_ptr<velvo_platform::PlaybackRelay> relay;
  // Declared last: destroyed first, after the destructor has stopped it.
  PeriodicTimer timer;
};
