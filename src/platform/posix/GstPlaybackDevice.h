#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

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
  // Opens and prerolls `path` (UTF-8), waiting a bounded time, and learns
  // its length (scanning the file when GStreamer would learn it only while
  // playing). Fails for a missing file, a file without an audio stream and
  // an unusable sink.
  static std::uint32_t open(const std::string& path, std::shared_ptr<GstPlaybackDevice>& device);

  GstPlaybackDevice(const GstPlaybackDevice&) = delete;
  GstPlaybackDevice& operator=(const GstPlaybackDevice&) = delete;
  // Stops the pipeline and releases it; posts nothing.
  ~GstPlaybackDevice();

  // Plays from the current position (from the start after the end was
  // reached). A pending notification ends, superseded when the track was
  // paused and aborted otherwise, and `notification` takes its place.
  std::uint32_t play(PendingNotification notification);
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
  // Aborts a pending notification and stops the pipeline.
  void close();
  // Length and position in milliseconds; after the end, the position is
  // the length.
  std::uint32_t lengthMs(std::int64_t& milliseconds);
  std::uint32_t positionMs(std::int64_t& milliseconds);

 private:
  explicit GstPlaybackDevice(_GstElement* playbin);
  // Starts the watcher; false when its thread cannot be created.
  bool startWatcher();
  // Wakes the watcher and waits for it; the pipeline is then unwatched.
  void stopWatcher();
  // The watcher thread: end-of-stream and error messages until stopped.
  void watch();
  // Takes the pending notification out and posts `status` for it.
  void finishPending(unsigned status, bool reachedEnd);
  // The pipeline's state for a command; false when GStreamer refused it.
  bool moveTo(int state);

  _GstElement* pipeline;
  // Started by open once the file prerolled; joined by close or the
  // destructor (host's thread).
  std::thread watcher;
  // Learnt by open when the pipeline did not know it; -1 otherwise, when
  // the pipeline is asked. Set before the device is shared, then only read.
  std::int64_t scannedLengthMs = -1;
  // Guards `ended`, `playing`, `paused` and `pending`; taken by command
  // threads and the watcher thread.
  std::mutex stateLock;
  bool ended = false;
  // From a play or a resume until a stop, a pause, the end, an error or a
  // failed play.
  bool playing = false;
  // From a pause until a resume, a play, a stop or the end.
  bool paused = false;
  PendingNotification pending;
};

}  // namespace velvo_platform
