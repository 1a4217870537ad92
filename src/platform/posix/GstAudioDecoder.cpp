// The decoder on GStreamer: one pipeline per track,
//   filesrc ! decodebin ! audioconvert ! audioresample ! capsfilter (S16LE)
//     ! appsink                                          (without sound)
//     ! tee ! queue ! appsink
//           ! queue ! volume ! <VELVO_AUDIO_SINK>        (with sound)
// so the host's PCM and our sound come from one decode. A library thread of
// the decoder's own pulls the appsink and hands the frames to the sink.
#include "platform/AudioDecoder.h"

#include <gst/gst.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/LibraryThreads.h"
#include "platform/posix/GstDurationScan.h"

namespace velvo_platform {
namespace {

constexpr GstClockTime kPrerollTimeout = 10 * GST_SECOND;
// How long one pull waits for a buffer: the pace of the sink's idle calls.
constexpr GstClockTime kPullWait = 10 * GST_MSECOND;

void initGstreamer() {
  static std::once_flag once;
  std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

std::string soundSinkDescription() {
  const char* configured = std::getenv("VELVO_AUDIO_SINK");
  return configured != nullptr && *configured != '\0' ? configured : "autoaudiosink";
}

// The text of the first error on the bus, if any; pops nothing else.
std::string busError(GstElement* pipeline) {
  GstBus* bus = gst_element_get_bus(pipeline);
  std::string text;
  if (GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    if (error != nullptr) {
      text = error->message;
      g_error_free(error);
    }
    gst_message_unref(message);
  }
  gst_object_unref(bus);
  return text;
}

class GstAudioDecoder : public AudioDecoder {
 public:
  GstAudioDecoder(GstElement* pipeline, GstElement* appSink, GstElement* volume,
                  const AudioDecoderOptions& options, DecodedPcmSink& sink)
      : pipeline(pipeline), appSink(appSink), volume(volume), options(options), sink(sink) {}

  ~GstAudioDecoder() override {
    stopping.store(true);
    if (worker.joinable()) worker.join();
    gst_element_set_state(pipeline, GST_STATE_NULL);
    if (volume != nullptr) gst_object_unref(volume);
    gst_object_unref(appSink);
    gst_object_unref(pipeline);
  }

  bool start() {
    // Without sound nothing waits for a clock: decode ahead at once, as far
    // as the sink takes frames.
    if (!options.withSound && gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
      return false;
    }
    gint64 duration = -1;
    if (gst_element_query_duration(pipeline, GST_FORMAT_TIME, &duration) && duration > 0) {
      length = duration / GST_MSECOND;
    } else {
      length = scanDurationMs(options.path).value_or(0);
    }
    try {
      worker = LibraryThread([this] { run(); });
    } catch (...) {
      return false;
    }
    return true;
  }

  void setSoundRunning(bool running) override {
    if (!options.withSound) return;
    if (running) soundStarted = true;
    gst_element_set_state(pipeline, running ? GST_STATE_PLAYING : GST_STATE_PAUSED);
  }

  void seek(std::int64_t milliseconds, std::uint32_t epoch) override {
    std::lock_guard<std::mutex> lock(requestLock);
    seekTarget = milliseconds;
    seekEpoch = epoch;
    seekPending.store(true);
    seekInFlight.store(true);
  }

  void setRepeat(bool repeat) override { repeating.store(repeat); }

  void setSoundVolume(int percent) override {
    if (volume == nullptr) return;
    g_object_set(volume, "volume", percent / 100.0, nullptr);
    if (!soundStarted) {
      // The first frames went through the volume when the file was opened
      // and wait in the sound's sink; decoded again, they take the new
      // one. Nothing has reached the PCM sink yet: a paused appsink hands
      // out no sample.
      seekNow(0);
      gst_element_get_state(pipeline, nullptr, nullptr, kPrerollTimeout);
    }
  }

  std::int64_t lengthMs() override { return length; }

  std::int64_t soundPositionMs() override {
    if (!options.withSound) return -1;
    // Until the pipeline has moved, the place asked for.
    if (seekInFlight.load()) {
      std::lock_guard<std::mutex> lock(requestLock);
      return seekTarget;
    }
    gint64 position = 0;
    if (!gst_element_query_position(pipeline, GST_FORMAT_TIME, &position) || position < 0) return 0;
    return position / GST_MSECOND;
  }

 private:
  void seekNow(std::int64_t milliseconds) {
    gst_element_seek_simple(pipeline, GST_FORMAT_TIME,
                            static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                            milliseconds * GST_MSECOND);
  }

  // Takes the messages of the bus: an error fails the track, the end of
  // our sound is reported.
  void readBus(GstBus* bus) {
    while (GstMessage* message = gst_bus_pop_filtered(
               bus, static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_EOS))) {
      if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        const std::string reason = error != nullptr ? error->message : "decoding failed";
        if (error != nullptr) g_error_free(error);
        if (!failedOnce) sink.failed(reason);
        failedOnce = true;
      } else if (options.withSound && !repeating.load()) {
        sink.soundEnded();
      }
      gst_message_unref(message);
    }
  }

  void run() {
    GstBus* bus = gst_element_get_bus(pipeline);
    const int channels = options.channels;
    GstSample* held = nullptr;  // a sample the sink has not taken whole
    int heldOffset = 0;
    std::int64_t heldFirst = 0;
    bool endOffered = false;
    while (!stopping.load()) {
      readBus(bus);
      if (seekPending.load()) {
        std::int64_t target = 0;
        {
          std::lock_guard<std::mutex> lock(requestLock);
          target = seekTarget;
          epoch = seekEpoch;
          seekPending.store(false);
        }
        if (held != nullptr) gst_sample_unref(held);
        held = nullptr;
        endOffered = false;
        seekNow(target);
        if (!seekPending.load()) seekInFlight.store(false);
      }
      if (held == nullptr) {
        g_signal_emit_by_name(appSink, "try-pull-sample", kPullWait, &held);
        heldOffset = 0;
        if (held != nullptr) {
          GstBuffer* buffer = gst_sample_get_buffer(held);
          const GstClockTime pts = buffer != nullptr ? GST_BUFFER_PTS(buffer) : GST_CLOCK_TIME_NONE;
          heldFirst = GST_CLOCK_TIME_IS_VALID(pts)
                          ? static_cast<std::int64_t>(gst_util_uint64_scale_round(pts, options.sampleRate, GST_SECOND))
                          : nextFrame;
        } else {
          gboolean eos = FALSE;
          g_object_get(appSink, "eos", &eos, nullptr);
          if (eos && !seekPending.load()) {
            if (repeating.load()) {
              seekNow(0);
            } else if (!endOffered) {
              endOffered = true;
              sink.decodedToEnd(epoch);
            }
          }
          sink.idle();
          if (eos) std::this_thread::sleep_for(std::chrono::milliseconds(10));
          continue;
        }
      }
      GstBuffer* buffer = gst_sample_get_buffer(held);
      GstMapInfo map;
      if (buffer == nullptr || !gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        gst_sample_unref(held);
        held = nullptr;
        continue;
      }
      const int frames = static_cast<int>(map.size / (sizeof(std::int16_t) * channels));
      const auto* pcm = reinterpret_cast<const std::int16_t*>(map.data);
      const int taken = heldOffset < frames
                            ? sink.offer(pcm + static_cast<std::size_t>(heldOffset) * channels,
                                         frames - heldOffset, heldFirst + heldOffset, epoch)
                            : 0;
      gst_buffer_unmap(buffer, &map);
      heldOffset += taken;
      // With sound, the sound sets the pace: what the sink cannot take now
      // is not offered again.
      if (heldOffset >= frames || options.withSound) {
        nextFrame = heldFirst + frames;
        gst_sample_unref(held);
        held = nullptr;
      } else {
        sink.idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }
    if (held != nullptr) gst_sample_unref(held);
    gst_object_unref(bus);
  }

  GstElement* const pipeline;
  GstElement* const appSink;
  GstElement* const volume;  // null without sound
  const AudioDecoderOptions options;
  DecodedPcmSink& sink;
  std::int64_t length = 0;  // set before the worker starts
  std::atomic<bool> stopping{false};
  // The command thread's own: the sound has been started once.
  bool soundStarted = false;
  std::atomic<bool> repeating{false};
  // Guards seekTarget and seekEpoch; the command thread and the worker.
  std::mutex requestLock;
  std::atomic<bool> seekPending{false};
  // From a seek's request until the pipeline has done it.
  std::atomic<bool> seekInFlight{false};
  std::int64_t seekTarget = 0;
  std::uint32_t seekEpoch = 0;
  // The worker's own.
  std::uint32_t epoch = 0;
  std::int64_t nextFrame = 0;
  bool failedOnce = false;
  LibraryThread worker;
};

}  // namespace

std::unique_ptr<AudioDecoder> openAudioDecoder(const AudioDecoderOptions& options,
                                               DecodedPcmSink& sink, DecoderRefusal& refusal,
                                               std::string& reason) {
  initGstreamer();
  if (!g_file_test(options.path.c_str(), G_FILE_TEST_IS_REGULAR)) {
    refusal = DecoderRefusal::MissingFile;
    reason = "no such file";
    return nullptr;
  }
  std::string description =
      "filesrc name=source ! decodebin ! audioconvert ! audioresample ! capsfilter name=format ! ";
  if (options.withSound) {
    description += "tee name=split split. ! queue ! appsink name=pcm split. ! queue ! volume name=volume ! "
                   "audioconvert ! audioresample ! " + soundSinkDescription();
  } else {
    description += "appsink name=pcm";
  }
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
  if (error != nullptr || pipeline == nullptr) {
    refusal = options.withSound ? DecoderRefusal::NoSound : DecoderRefusal::NoResources;
    reason = error != nullptr ? error->message : "no pipeline";
    if (error != nullptr) g_error_free(error);
    if (pipeline != nullptr) gst_object_unref(gst_object_ref_sink(pipeline));
    return nullptr;
  }
  gst_object_ref_sink(pipeline);
  GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline), "source");
  GstElement* format = gst_bin_get_by_name(GST_BIN(pipeline), "format");
  GstElement* appSink = gst_bin_get_by_name(GST_BIN(pipeline), "pcm");
  GstElement* volume = options.withSound ? gst_bin_get_by_name(GST_BIN(pipeline), "volume") : nullptr;
  g_object_set(source, "location", options.path.c_str(), nullptr);
  GstCaps* caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "layout",
                                      G_TYPE_STRING, "interleaved", "rate", G_TYPE_INT,
                                      options.sampleRate, "channels", G_TYPE_INT, options.channels,
                                      nullptr);
  g_object_set(format, "caps", caps, nullptr);
  gst_caps_unref(caps);
  // With sound the appsink keeps the clock's pace and never holds the
  // sound back; without, it holds two buffers and the decoder waits.
  g_object_set(appSink, "sync", options.withSound ? TRUE : FALSE, "max-buffers", options.withSound ? 8u : 2u,
               "drop", options.withSound ? TRUE : FALSE, "enable-last-sample", FALSE, nullptr);
  gst_object_unref(source);
  gst_object_unref(format);

  std::unique_ptr<GstAudioDecoder> decoder;
  try {
    decoder = std::make_unique<GstAudioDecoder>(pipeline, appSink, volume, options, sink);
  } catch (...) {
    if (volume != nullptr) gst_object_unref(volume);
    gst_object_unref(appSink);
    gst_object_unref(pipeline);
    refusal = DecoderRefusal::NoResources;
    reason = "no memory";
    return nullptr;
  }
  GstStateChangeReturn change = gst_element_set_state(pipeline, GST_STATE_PAUSED);
  if (change != GST_STATE_CHANGE_FAILURE) {
    change = gst_element_get_state(pipeline, nullptr, nullptr, kPrerollTimeout);
  }
  if (change == GST_STATE_CHANGE_FAILURE || change == GST_STATE_CHANGE_ASYNC) {
    const std::string text = busError(pipeline);
    decoder.reset();
    refusal = DecoderRefusal::CannotDecode;
    reason = change == GST_STATE_CHANGE_ASYNC ? "the file did not decode in time"
             : text.empty()                   ? "the file cannot be decoded"
                                              : text;
    return nullptr;
  }
  if (!decoder->start()) {
    decoder.reset();
    refusal = DecoderRefusal::NoResources;
    reason = "the decoder could not start";
    return nullptr;
  }
  return decoder;
}

}  // namespace velvo_platform
