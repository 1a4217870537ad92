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
  // Opens and prerolls `path` (UTF-8), waiting a bounded time. Fails for a
  // missing file, a file without an audio stream and an unusable sink.
  static std::uint32_t open(const std::string& path, std::shared_ptr<GstPlaybackDevice>& device);

  GstPlaybackDevice(const GstPlaybackDevice&) = delete;
  GstPlaybackDevice& operator=(const GstPlaybackDevice&) = delete;
  // Stops the pipeline and releases it; posts nothing.
  ~GstPlaybackDevice();

  // Plays from the current position (from the start after the end was
  // reached). A pending notification is aborted and `notification` takes
  // its place.
  std::uint32_t play(PendingNotification notification);
  // Stops where the track is, keeping the position, and aborts a pending
  // notification.
  std::uint32_t pause();
  // As the waveaudio device answers "resume" after "stop": refused
  // (kNonapplicableFunction) unless the track plays, when there is nothing
  // to do. A play continues a stopped track.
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

  _GstElement* pipeline;
  // Started by open once the file prerolled; joined by close or the
  // destructor (host's thread).
  std::thread watcher;
  // Guards `ended`, `playing` and `pending`; taken by command threads and
  // the watcher thread.
  std::mutex stateLock;
  bool ended = false;
  // From a play until a stop, the end, an error or a failed play.
  bool playing = false;
  PendingNotification pending;
};

}  // namespace velvo_platform
