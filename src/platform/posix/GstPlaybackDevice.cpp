#include "platform/posix/GstPlaybackDevice.h"

#include <gst/gst.h>

#include <cstdlib>
#include <mutex>
#include <utility>

#include "platform/OutputVolume.h"
#include "platform/posix/GstDurationScan.h"
#include "platform/posix/MciErrors.h"

namespace velvo_platform {
namespace {

// Long enough for a slow machine under sanitizers; a broken file fails at
// once, so only a stuck sink waits this long.
constexpr GstClockTime kPrerollTimeout = 10 * GST_SECOND;

void initGstreamer() {
  static std::once_flag once;
  std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

// The configured sink as a bin with a ghost sink pad; null when the
// description does not parse.
GstElement* makeAudioSink() {
  const char* configured = std::getenv("VELVO_AUDIO_SINK");
  const char* description = configured != nullptr && *configured != '\0' ? configured
                                                                          : "autoaudiosink";
  GError* error = nullptr;
  GstElement* sink = gst_parse_bin_from_description(description, TRUE, &error);
  if (error != nullptr) {
    g_error_free(error);
    if (sink != nullptr) gst_object_unref(gst_object_ref_sink(sink));
    return nullptr;
  }
  return sink;
}

// Names the message that tells the watcher to end.
constexpr const char* kStopWatching = "velvo-stop-watching";

}  // namespace

GstPlaybackDevice::GstPlaybackDevice(GstElement* playbin, Kind kind)
    : pipeline(playbin), deviceKind(kind) {}

GstPlaybackDevice::~GstPlaybackDevice() {
  {
    std::lock_guard<std::mutex> lock(watcherLock);
    stopWatcherLocked();
  }
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
}

bool GstPlaybackDevice::startWatcherLocked() {
  if (watcher.joinable()) return true;
  GstBus* bus = gst_element_get_bus(pipeline);
  gst_bus_set_flushing(bus, FALSE);
  gst_object_unref(bus);
  try {
    watcher = LibraryThread([this] { watch(); });
  } catch (...) {
    return false;
  }
  return true;
}

void GstPlaybackDevice::stopWatcherLocked() {
  if (!watcher.joinable()) return;
  GstBus* bus = gst_element_get_bus(pipeline);
  gst_bus_post(bus, gst_message_new_application(
                        GST_OBJECT(pipeline), gst_structure_new_empty(kStopWatching)));
  watcher.join();
  // Unwatched, the bus would keep every message posted until the next start.
  gst_bus_set_flushing(bus, TRUE);
  gst_object_unref(bus);
}

void GstPlaybackDevice::parkWatcher() {
  std::lock_guard<std::mutex> lock(watcherLock);
  {
    std::lock_guard<std::mutex> state(stateLock);
    if (playing) return;
  }
  stopWatcherLocked();
}

void GstPlaybackDevice::watch() {
  GstBus* bus = gst_element_get_bus(pipeline);
  const auto wanted = static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR |
                                                   GST_MESSAGE_APPLICATION | GST_MESSAGE_SEGMENT_DONE);
  for (;;) {
    // Other messages are dropped by the pop, so nothing piles up.
    GstMessage* message = gst_bus_timed_pop_filtered(bus, GST_CLOCK_TIME_NONE, wanted);
    if (message == nullptr) continue;
    // The kind is told through GStreamer's accessors: an end-of-stream
    // message has no structure, ours has its name, an error has another.
    const GstStructure* details = gst_message_get_structure(message);
    const bool stop = details != nullptr && gst_structure_has_name(details, kStopWatching);
    const bool segmentDone = details != nullptr && gst_structure_has_name(details, "GstMessageSegmentDone");
    const bool endOfStream = details == nullptr || segmentDone;
    gst_message_unref(message);
    if (stop) break;
    if (segmentDone && repeatFromStart()) continue;
    finishPending(static_cast<unsigned>(endOfStream ? PlaybackNotifyStatus::Successful
                                                    : PlaybackNotifyStatus::Failure),
                  endOfStream);
  }
  gst_object_unref(bus);
}

std::uint32_t GstPlaybackDevice::open(const std::string& path, Kind kind,
                                      std::shared_ptr<GstPlaybackDevice>& device) {
  initGstreamer();
  if (!g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR)) return mci_error::kFileNotFound;

  GError* error = nullptr;
  gchar* uri = gst_filename_to_uri(path.c_str(), &error);
  if (uri == nullptr) {
    if (error != nullptr) g_error_free(error);
    return mci_error::kFileNotFound;
  }
  GstElement* playbin = gst_element_factory_make("playbin", nullptr);
  if (playbin == nullptr) {
    g_free(uri);
    return mci_error::kCannotLoadDriver;
  }
  gst_object_ref_sink(playbin);
  GstElement* sink = makeAudioSink();
  if (sink == nullptr) {
    g_free(uri);
    gst_object_unref(playbin);
    return mci_error::kCannotLoadDriver;
  }
  g_object_set(playbin, "uri", uri, "audio-sink", sink, nullptr);
  g_free(uri);
  // Audio alone: a file with pictures opens no video window.
  gst_util_set_object_arg(G_OBJECT(playbin), "flags", "audio+soft-volume");

  try {
    device.reset(new GstPlaybackDevice(playbin, kind));
  } catch (...) {
    gst_object_unref(playbin);
    return mci_error::kOutOfMemory;
  }

  device->applyVolume();
  GstStateChangeReturn change = gst_element_set_state(playbin, GST_STATE_PAUSED);
  if (change != GST_STATE_CHANGE_FAILURE) {
    change = gst_element_get_state(playbin, nullptr, nullptr, kPrerollTimeout);
  }
  if (change == GST_STATE_CHANGE_FAILURE || change == GST_STATE_CHANGE_ASYNC) {
    device.reset();
    return change == GST_STATE_CHANGE_ASYNC ? mci_error::kDeviceNotReady
                                            : mci_error::kInvalidFile;
  }
  gint audioStreams = 0;
  g_object_get(playbin, "n-audio", &audioStreams, nullptr);
  if (audioStreams <= 0) {
    device.reset();
    return mci_error::kInvalidFile;
  }
  // An MP3 without a frame-count header tells its length only after a
  // second or so of playing; the host asks for it at once.
  gint64 duration = -1;
  if (!gst_element_query_duration(playbin, GST_FORMAT_TIME, &duration) || duration < 0) {
    device->scannedLengthMs = scanDurationMs(path).value_or(-1);
  }
  bool watched = false;
  {
    std::lock_guard<std::mutex> lock(device->watcherLock);
    watched = device->startWatcherLocked();
  }
  if (!watched) {
    device.reset();
    return mci_error::kOutOfMemory;
  }
  return 0;
}

bool GstPlaybackDevice::repeatFromStart() {
  {
    std::lock_guard<std::mutex> lock(stateLock);
    if (!repeating || !playing) return false;
  }
  // Not flushing: what the sink still holds plays on into the new start.
  return gst_element_seek(pipeline, 1.0, GST_FORMAT_TIME, GST_SEEK_FLAG_SEGMENT, GST_SEEK_TYPE_SET, 0,
                          GST_SEEK_TYPE_NONE, GST_CLOCK_TIME_NONE);
}

void GstPlaybackDevice::finishPending(unsigned status, bool reachedEnd) {
  PendingNotification finished;
  {
    std::lock_guard<std::mutex> lock(stateLock);
    if (reachedEnd) ended = true;
    playing = false;
    paused = false;
    finished = std::move(pending);
    pending = PendingNotification();
  }
  postNotification(std::move(finished), static_cast<PlaybackNotifyStatus>(status));
}

bool GstPlaybackDevice::moveTo(int state) {
  return gst_element_set_state(pipeline, static_cast<GstState>(state)) != GST_STATE_CHANGE_FAILURE;
}

std::uint32_t GstPlaybackDevice::play(PendingNotification notification, bool repeat) {
  std::lock_guard<std::mutex> watching(watcherLock);
  if (!startWatcherLocked()) return mci_error::kOutOfMemory;
  PendingNotification previous;
  bool wasAtEnd = false;
  bool wasPaused = false;
  bool wasRepeating = false;
  {
    std::lock_guard<std::mutex> lock(stateLock);
    wasRepeating = repeating;
    repeating = repeat;
    previous = std::move(pending);
    pending = std::move(notification);
    wasAtEnd = ended;
    wasPaused = paused;
    ended = false;
    heldPositionMs = -1;
    playing = true;
    paused = false;
  }
  // As the waveaudio device of Windows NT does: a new play ends the
  // notification of the one before.
  postNotification(std::move(previous),
                   wasPaused ? PlaybackNotifyStatus::Superseded : PlaybackNotifyStatus::Aborted);
  if (wasAtEnd) {
    gst_element_seek_simple(pipeline, GST_FORMAT_TIME,
                            static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT),
                            0);
  }
  if (repeat && !wasRepeating) {
    // A segment seek from where the track stands: its end then posts a
    // segment-done message, where the watcher seeks back to the start.
    gint64 place = 0;
    if (wasAtEnd || !gst_element_query_position(pipeline, GST_FORMAT_TIME, &place) || place < 0) place = 0;
    gst_element_seek(pipeline, 1.0, GST_FORMAT_TIME,
                     static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_SEGMENT | GST_SEEK_FLAG_ACCURATE),
                     GST_SEEK_TYPE_SET, place, GST_SEEK_TYPE_NONE, GST_CLOCK_TIME_NONE);
  }
  if (!moveTo(GST_STATE_PLAYING)) {
    // A command that failed owes no notification.
    std::lock_guard<std::mutex> lock(stateLock);
    pending = PendingNotification();
    playing = false;
    return mci_error::kInternal;
  }
  return 0;
}

std::uint32_t GstPlaybackDevice::stop() {
  PendingNotification aborted;
  {
    std::lock_guard<std::mutex> lock(stateLock);
    aborted = std::move(pending);
    pending = PendingNotification();
    playing = false;
    paused = false;
  }
  postNotification(std::move(aborted), PlaybackNotifyStatus::Aborted);
  return moveTo(GST_STATE_PAUSED) ? 0 : mci_error::kInternal;
}

std::uint32_t GstPlaybackDevice::pause() {
  {
    std::lock_guard<std::mutex> lock(stateLock);
    if (!playing) return mci_error::kNonapplicableFunction;
    playing = false;
    paused = true;
  }
  if (moveTo(GST_STATE_PAUSED)) return 0;
  std::lock_guard<std::mutex> lock(stateLock);
  // Still playing, unless the end came meanwhile.
  if (paused) {
    paused = false;
    playing = true;
  }
  return mci_error::kInternal;
}

std::uint32_t GstPlaybackDevice::resume() {
  std::lock_guard<std::mutex> watching(watcherLock);
  if (!startWatcherLocked()) return mci_error::kOutOfMemory;
  {
    std::lock_guard<std::mutex> lock(stateLock);
    if (playing) return 0;
    if (!paused) return mci_error::kNonapplicableFunction;
    paused = false;
    playing = true;
  }
  if (moveTo(GST_STATE_PLAYING)) return 0;
  std::lock_guard<std::mutex> lock(stateLock);
  if (playing) {
    playing = false;
    paused = true;
  }
  return mci_error::kInternal;
}

void GstPlaybackDevice::close() {
  PendingNotification aborted;
  {
    std::lock_guard<std::mutex> lock(stateLock);
    aborted = std::move(pending);
    pending = PendingNotification();
    playing = false;
    paused = false;
  }
  postNotification(std::move(aborted), PlaybackNotifyStatus::Aborted);
  {
    std::lock_guard<std::mutex> lock(watcherLock);
    stopWatcherLocked();
  }
  gst_element_set_state(pipeline, GST_STATE_NULL);
}

std::uint32_t GstPlaybackDevice::seek(SeekTarget target, long long milliseconds) {
  std::int64_t length = 0;
  const std::uint32_t lengthError = lengthMs(length);
  if (lengthError != 0) return lengthError;
  long long place = target == SeekTarget::Start ? 0
                    : target == SeekTarget::End ? length
                                                : milliseconds;
  if (place < 0 || place > length) return mci_error::kOutOfRange;
  PendingNotification aborted;
  {
    std::lock_guard<std::mutex> lock(stateLock);
    aborted = std::move(pending);
    pending = PendingNotification();
    playing = false;
    paused = false;
    ended = false;
    repeating = false;
    heldPositionMs = place;
  }
  postNotification(std::move(aborted), PlaybackNotifyStatus::Aborted);
  if (!moveTo(GST_STATE_PAUSED)) return mci_error::kInternal;
  // Accurate, not to the nearest key unit: an MP3's frames would put the
  // place off by up to a frame.
  if (!gst_element_seek_simple(pipeline, GST_FORMAT_TIME,
                               static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                               static_cast<gint64>(place) * static_cast<gint64>(GST_MSECOND))) {
    return mci_error::kInternal;
  }
  // The device answers once it stands at the place, as the system's does.
  const GstStateChangeReturn change =
      gst_element_get_state(pipeline, nullptr, nullptr, kPrerollTimeout);
  return change == GST_STATE_CHANGE_FAILURE ? mci_error::kInternal : 0;
}

std::uint32_t GstPlaybackDevice::setVolume(int permille) {
  if (deviceKind == Kind::WaveAudio) return mci_error::kUnrecognizedCommand;
  bool still = false;
  {
    std::lock_guard<std::mutex> lock(stateLock);
    volume = permille;
    still = !playing;
  }
  applyVolume();
  // The samples prerolled at the place passed the old volume: a track not
  // playing prerolls them again, so its first sound has the new one.
  gint64 place = 0;
  if (still && gst_element_query_position(pipeline, GST_FORMAT_TIME, &place) && place >= 0) {
    gst_element_seek_simple(pipeline, GST_FORMAT_TIME,
                            static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), place);
    gst_element_get_state(pipeline, nullptr, nullptr, kPrerollTimeout);
  }
  return 0;
}

void GstPlaybackDevice::applyVolume() {
  int permille = 1000;
  {
    std::lock_guard<std::mutex> lock(stateLock);
    permille = volume;
  }
  const double level = permille / 1000.0 * outputVolume() / 100.0;
  g_object_set(pipeline, "volume", level, nullptr);
}

std::string GstPlaybackDevice::mode() {
  std::lock_guard<std::mutex> lock(stateLock);
  return playing ? "playing" : paused ? "paused" : "stopped";
}

std::uint32_t GstPlaybackDevice::lengthMs(std::int64_t& milliseconds) {
  if (scannedLengthMs >= 0) {
    milliseconds = scannedLengthMs;
    return 0;
  }
  gint64 duration = 0;
  if (!gst_element_query_duration(pipeline, GST_FORMAT_TIME, &duration) || duration < 0) {
    return mci_error::kInternal;
  }
  milliseconds = duration / static_cast<gint64>(GST_MSECOND);
  return 0;
}

std::uint32_t GstPlaybackDevice::positionMs(std::int64_t& milliseconds) {
  bool atEnd = false;
  {
    std::lock_guard<std::mutex> lock(stateLock);
    atEnd = ended;
    if (heldPositionMs >= 0) {
      milliseconds = heldPositionMs;
      return 0;
    }
  }
  std::int64_t length = 0;
  const std::uint32_t lengthError = lengthMs(length);
  if (atEnd) {
    milliseconds = length;
    return lengthError;
  }
  gint64 position = 0;
  if (!gst_element_query_position(pipeline, GST_FORMAT_TIME, &position) || position < 0) {
    // Just after a flushing seek (a play with repeat makes one) the
    // pipeline knows no position until it has prerolled again.
    gst_element_get_state(pipeline, nullptr, nullptr, kPrerollTimeout);
    if (!gst_element_query_position(pipeline, GST_FORMAT_TIME, &position) || position < 0) {
      return mci_error::kInternal;
    }
  }
  milliseconds = position / static_cast<gint64>(GST_MSECOND);
  if (lengthError == 0 && milliseconds > length) milliseconds = length;
  return 0;
}

}  // namespace velvo_platform
