#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/LibraryThreads.h"
#include "platform/posix/NotificationDispatch.h"

struct _GstElement;

namespace velvo_platform {

// One open audio file on a GStreamer playbin, behind one alias of our
// playback command interface. The audio sink is the pipeline description
// in the environment variable VELVO_AUDIO_SINK (default "autoaudiosink").
// Every operation returns 0 or an MCI-style error code (mci_error).
//
// Thread safety: the operations may be called from any thread. A watcher
// thread of our own takes the end and error messages off the bus, so no
// GStreamer thread ever touches our state. `ended` and `pending` are guarded
// by stateLock, which is never held while calling into GStreamer or the
// host, so no lock of ours ever orders against one of GStreamer's.
class GstPlaybackDevice {
 public:
  // The system's device that a file's extension picks, whose commands this
  // device answers: waveaudio (WAV) has no setaudio; mpegvideo (the rest)
  // takes a volume.
  enum class Kind { WaveAudio, MpegVideo };
  // Where a seek goes: to `value` milliseconds, the start or the end.
  enum class SeekTarget { Position, Start, End };

  // Opens and prerolls `path` (UTF-8), waiting a bounded time, and learns
  // its length (scanning the file when GStreamer would learn it only while
  // playing). Fails for a missing file, a file without an audio stream and
  // an unusable sink. The output volume (setOutputVolume) applies at once.
  static std::uint32_t open(const std::string& path, Kind kind,
                            std::shared_ptr<GstPlaybackDevice>& device);

  GstPlaybackDevice(const GstPlaybackDevice&) = delete;
  GstPlaybackDevice& operator=(const GstPlaybackDevice&) = delete;
  // Stops the pipeline and releases it; posts nothing.
  ~GstPlaybackDevice();

  // Plays from the current position (from the start after the end was
  // reached). A pending notification ends, superseded when the track was
  // paused and aborted otherwise, and `notification` takes its place. With
  // `repeat` (mpegvideo's), the track starts again at each end without a
  // gap, through segment seeks, and owes its notification until a stop, a
  // seek, a close or the next play.
  std::uint32_t play(PendingNotification notification, bool repeat = false);
  // Stops where the track is, keeping the position, and aborts a pending
  // notification.
  std::uint32_t stop();
  // Pauses a playing track where it is, keeping the position and the
  // pending notification; refused (kNonapplicableFunction) when the track
  // does not play.
  std::uint32_t pause();
  // Goes on with a paused track, its notification still pending; nothing
  // to do for a playing one. As the waveaudio device answers, refused
  // (kNonapplicableFunction) otherwise: after a stop, a play continues.
  std::uint32_t resume();
  // Moves to a place and stops there, as the system's devices do: a
  // pending notification is aborted, a paused track is stopped (so resume
  // is refused and a play goes on from the place). A place past the length
  // is refused (kOutOfRange) and changes nothing.
  std::uint32_t seek(SeekTarget target, long long milliseconds);
  // mpegvideo's volume, 0 to 1000, for this track; waveaudio has no such
  // command (kUnrecognizedCommand). Kept while the track is open.
  std::uint32_t setVolume(int permille);
  // Re-applies the process's output volume (setOutputVolume); any thread.
  void applyVolume();
  // "playing", "paused" or "stopped", as the system's devices name them.
  std::string mode();
  Kind kind() const { return deviceKind; }
  // Aborts a pending notification and stops the pipeline.
  void close();
  // Ends the watcher thread unless the track plays (so no end can come);
  // play and resume start it again. The bus drops its messages meanwhile.
  void parkWatcher();
  // Length and position in milliseconds; after the end, the position is
  // the length.
  std::uint32_t lengthMs(std::int64_t& milliseconds);
  std::uint32_t positionMs(std::int64_t& milliseconds);

 private:
  GstPlaybackDevice(_GstElement* playbin, Kind kind);
  // Starts the watcher unless it runs; false when its thread cannot be
  // created. watcherLock held.
  bool startWatcherLocked();
  // Wakes the watcher and waits for it; the pipeline is then unwatched.
  // watcherLock held.
  void stopWatcherLocked();
  // The watcher thread: end-of-stream and error messages until stopped.
  void watch();
  // At a segment's end: back to the start when the play repeats; false
  // when it does not (the end is then the track's end).
  bool repeatFromStart();
  // Takes the pending notification out and posts `status` for it.
  void finishPending(unsigned status, bool reachedEnd);
  // The pipeline's state for a command; false when GStreamer refused it.
  bool moveTo(int state);

  _GstElement* pipeline;
  // Set at open, then only read.
  const Kind deviceKind;
  // Guards `watcher`: held by play and resume (which start it), park,
  // close and the destructor (which join it); never taken by the watcher.
  std::mutex watcherLock;
  // Started by open once the file prerolled and again by a play or resume
  // after a park; joined by park, close or the destructor. A library
  // thread, so the wait before unloading covers it.
  LibraryThread watcher;
  // Learnt by open when the pipeline did not know it; -1 otherwise, when
  // the pipeline is asked. Set before the device is shared, then only read.
  std::int64_t scannedLengthMs = -1;
  // Guards `ended`, `repeating`, `playing`, `paused`, `heldPositionMs`, `volume` and
  // `pending`; taken by command threads and the watcher thread.
  std::mutex stateLock;
  // The place a seek stopped at, answered as the position until the next
  // play; -1 when none.
  long long heldPositionMs = -1;
  // setaudio's volume, 0 to 1000.
  int volume = 1000;
  bool ended = false;
  // The current play repeats (segment seeks at each end).
  bool repeating = false;
  // From a play or a resume until a stop, a pause, the end, an error or a
  // failed play.
  bool playing = false;
  // From a pause until a resume, a play, a stop or the end.
  bool paused = false;
  PendingNotification pending;
};

}  // namespace velvo_platform
