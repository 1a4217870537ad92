// The decoder on GStreamer: one pipeline per track,
//   filesrc ! decodebin ! audioconvert ! audioresample ! capsfilter (S16LE)
//     ! appsink                                          (without sound)
//     ! tee ! queue ! appsink
//           ! queue ! volume ! <VELVO_AUDIO_SINK>        (with sound)
// so the host's PCM and our sound come from one decode. A library thread of
// the decoder's own pulls the appsink and hands the frames to the sink.
// A track that still arrives is read through a seekable appsrc (its size
// the whole length) in place of the filesrc, which a thread of the
// decoder's feeds from the download: a read waits for its bytes, so a slow
// download holds the decoding and never ends it; the
// pipeline is built and prerolled on the decoder's thread, without a time
// limit, so opening it never waits for the download.
#include "platform/AudioDecoder.h"

#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/LibraryThreads.h"
#include "platform/posix/GstDurationScan.h"

namespace velvo_platform {
namespace {

constexpr GstClockTime kPrerollTimeout = 10 * GST_SECOND;
// How long one look at an arriving track's preroll waits, between looks
// at whether the decoder is let go.
constexpr GstClockTime kPrerollLook = 50 * GST_MSECOND;
// A read that ran dry waits for about this much of the track before it
// goes on, so the sound does not start and stop at every piece.
constexpr std::int64_t kRefillMs = 1000;
// The bytes of a second of a track whose rate is not known yet (before its
// first frames are decoded): 64 kbit/s, the least a track is likely to
// have, so the first sound waits for no more than it needs.
constexpr std::int64_t kGuessedBytesPerSecond = 8000;
// The appsrc stream type (GstAppStreamType) of a source that pushes and
// may be seeked, named without the app library's headers. Not random
// access: in pull mode the type finders peek at the end of the file (a
// tag), which would wait for the whole download.
constexpr int kSeekable = 1;
// What one push brings, and how far ahead of the pipeline the feeder
// pushes at most.
constexpr std::size_t kPieceBytes = 4096;
constexpr guint64 kQueuedBytes = 64 * 1024;
// Decoded sound ahead of our sound's sink that counts as more than a
// moment: the track does not wait for bytes yet.
constexpr guint64 kSoundAhead = 100 * GST_MSECOND;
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

// The elements of one pipeline the decoder keeps (each holds a reference).
struct Pipeline {
  GstElement* pipeline = nullptr;
  GstElement* appSink = nullptr;
  GstElement* volume = nullptr;     // null without sound
  GstElement* source = nullptr;     // the appsrc of an arriving track, else null
  GstElement* soundQueue = nullptr; // the queue before our sound, null without
};

// Builds the pipeline of `options`: its source reads the file, or the
// arriving bytes through an appsrc; false with `refusal` and `reason`.
bool buildPipeline(const AudioDecoderOptions& options, Pipeline& built, DecoderRefusal& refusal,
                   std::string& reason) {
  std::string description = options.arriving
                                ? "appsrc name=source ! decodebin ! audioconvert ! audioresample ! capsfilter name=format ! "
                                : "filesrc name=source ! decodebin ! audioconvert ! audioresample ! capsfilter name=format ! ";
  if (options.withSound) {
    description += "tee name=split split. ! queue ! appsink name=pcm split. ! queue name=soundqueue ! volume name=volume ! "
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
    return false;
  }
  gst_object_ref_sink(pipeline);
  GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline), "source");
  GstElement* format = gst_bin_get_by_name(GST_BIN(pipeline), "format");
  GstElement* appSink = gst_bin_get_by_name(GST_BIN(pipeline), "pcm");
  if (options.arriving) {
    g_object_set(source, "stream-type", kSeekable, "format", GST_FORMAT_BYTES, "size",
                 static_cast<gint64>(options.arriving->length()), nullptr);
  } else {
    g_object_set(source, "location", options.path.c_str(), nullptr);
  }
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
  gst_object_unref(format);
  built.pipeline = pipeline;
  built.appSink = appSink;
  built.volume = options.withSound ? gst_bin_get_by_name(GST_BIN(pipeline), "volume") : nullptr;
  built.soundQueue = options.withSound ? gst_bin_get_by_name(GST_BIN(pipeline), "soundqueue") : nullptr;
  if (options.arriving) {
    built.source = source;
  } else {
    gst_object_unref(source);
  }
  return true;
}

void releasePipeline(Pipeline& built) {
  if (built.pipeline == nullptr) return;
  gst_element_set_state(built.pipeline, GST_STATE_NULL);
  for (GstElement* element : {built.volume, built.source, built.soundQueue, built.appSink}) {
    if (element != nullptr) gst_object_unref(element);
  }
  gst_object_unref(built.pipeline);
  built = Pipeline();
}

class GstAudioDecoder : public AudioDecoder {
 public:
  // A decoder of a whole file over `built`, or (with options.arriving and
  // nothing built) one that builds its pipeline on its own thread.
  GstAudioDecoder(const Pipeline& built, const AudioDecoderOptions& options, DecodedPcmSink& sink)
      : pipeline(built.pipeline),
        appSink(built.appSink),
        volume(built.volume),
        source(built.source),
        soundQueue(built.soundQueue),
        options(options),
        sink(sink) {}

  ~GstAudioDecoder() override {
    stopping.store(true);
    // A read that waits for bytes ends now; none waits again.
    if (options.arriving) options.arriving->cancelReads();
    if (worker.joinable()) worker.join();
    if (feeder.joinable()) feeder.join();
    Pipeline built{pipeline, appSink, volume, source, soundQueue};
    releasePipeline(built);
  }

  bool start() {
    // Without sound nothing waits for a clock: decode ahead at once, as far
    // as the sink takes frames.
    if (!options.withSound && gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
      return false;
    }
    gint64 duration = -1;
    if (gst_element_query_duration(pipeline, GST_FORMAT_TIME, &duration) && duration > 0) {
      length.store(duration / GST_MSECOND);
    } else {
      length.store(scanDurationMs(options.path).value_or(0));
    }
    ready.store(true);
    try {
      worker = LibraryThread([this] { run(); });
    } catch (...) {
      return false;
    }
    return true;
  }

  // Starts the thread of an arriving track, which builds the pipeline.
  bool startArriving() {
    try {
      worker = LibraryThread([this] { runArriving(); });
    } catch (...) {
      return false;
    }
    return true;
  }

  void setSoundRunning(bool running) override {
    if (!options.withSound) return;
    if (running) soundStarted = true;
    if (options.arriving) {
      // The decoder's thread plays the sound once enough has arrived.
      soundWanted.store(running);
      return;
    }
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
    if (!options.withSound) return;
    soundVolume.store(percent);
    if (options.arriving) {
      // Set by the decoder's thread when it builds the pipeline; the
      // element takes a change from any thread after that.
      if (ready.load()) g_object_set(volume, "volume", percent / 100.0, nullptr);
      return;
    }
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

  std::int64_t lengthMs() override { return length.load(); }

  std::int64_t soundPositionMs() override {
    if (!options.withSound) return -1;
    // Until the pipeline has moved, the place asked for.
    if (seekInFlight.load() || !ready.load()) {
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

  // The arriving track's thread: waits for the length, builds the
  // pipeline over the appsrc, prerolls it for as long as the bytes take
  // (until the decoder is let go), then decodes as for a file.
  void runArriving() {
    const std::int64_t whole = options.arriving->waitForLength();
    if (stopping.load()) return;
    if (whole < 0) {
      reportFailure(options.arriving->failed() ? options.arriving->failureReason()
                                               : std::string("the download ended before the track began"));
      return;
    }
    Pipeline built;
    DecoderRefusal refusal = DecoderRefusal::NoResources;
    std::string reason;
    if (!buildPipeline(options, built, refusal, reason)) {
      reportFailure(reason);
      return;
    }
    pipeline = built.pipeline;
    appSink = built.appSink;
    volume = built.volume;
    source = built.source;
    soundQueue = built.soundQueue;
    if (volume != nullptr) g_object_set(volume, "volume", soundVolume.load() / 100.0, nullptr);
    // Called on the thread that seeks (the worker's, a flushing seek of
    // its own): the only call of the appsrc into the decoder.
    g_signal_connect(source, "seek-data", G_CALLBACK(&GstAudioDecoder::onSeekData), this);
    try {
      feeder = LibraryThread([this] { feed(); });
    } catch (...) {
      reportFailure("the decoder could not start");
      return;
    }
    // Without sound nothing waits for a clock: decode ahead at once.
    GstStateChangeReturn change =
        gst_element_set_state(pipeline, options.withSound ? GST_STATE_PAUSED : GST_STATE_PLAYING);
    while (change == GST_STATE_CHANGE_ASYNC && !stopping.load()) {
      change = gst_element_get_state(pipeline, nullptr, nullptr, kPrerollLook);
    }
    if (stopping.load()) return;
    if (change == GST_STATE_CHANGE_FAILURE) {
      const std::string text = busError(pipeline);
      reportFailure(options.arriving->failed() ? options.arriving->failureReason()
                    : text.empty()             ? std::string("the track cannot be decoded")
                                               : text);
      return;
    }
    updateLength();
    ready.store(true);
    run();
  }

  // The track's length once the pipeline can say it (the parsers estimate
  // it from the whole length and the rate).
  void updateLength() {
    gint64 duration = -1;
    if (gst_element_query_duration(pipeline, GST_FORMAT_TIME, &duration) && duration > 0) {
      length.store(duration / GST_MSECOND);
    }
  }

  // About a second of the track, in bytes.
  std::int64_t refillBytes() const {
    const std::int64_t ms = length.load();
    const std::int64_t bytes = options.arriving->length();
    if (ms <= 0 || bytes <= 0) return kGuessedBytesPerSecond * kRefillMs / 1000;
    return std::max<std::int64_t>(4096, bytes * kRefillMs / ms);
  }

  void reportFailure(const std::string& reason) {
    if (failedOnce.exchange(true)) return;
    sink.failed(reason);
  }

  // appsrc, on the thread that seeks: the next bytes it wants begin at
  // `offset`; what the feeder read for an earlier place is dropped.
  static gboolean onSeekData(GstElement*, guint64 offset, gpointer self) {
    auto* decoder = static_cast<GstAudioDecoder*>(self);
    std::lock_guard<std::mutex> lock(decoder->feedLock);
    decoder->feedOffset = static_cast<std::int64_t>(offset);
    decoder->feedGeneration.fetch_add(1);
    decoder->feedEnded = false;
    return TRUE;
  }

  // The feeder's thread (ours: GStreamer's own threads never call into the
  // decoder): pushes the arriving bytes into the appsrc in order, at most
  // kQueuedBytes ahead of what the pipeline took; a read that ran dry
  // waits for about a second of the track; at the end of the file, the
  // end of the stream; a failed download, an error. Waits at the end for
  // a seek back. A seek (a new generation) drops what was read for the
  // place before and ends a wait at once.
  void feed() {
    ArrivingFile& arriving = *options.arriving;
    std::vector<std::uint8_t> piece(kPieceBytes);
    while (!stopping.load()) {
      std::int64_t offset = 0;
      std::uint64_t generation = 0;
      bool ended = false;
      {
        std::lock_guard<std::mutex> lock(feedLock);
        offset = feedOffset;
        generation = feedGeneration.load();
        ended = feedEnded;
      }
      guint64 queued = 0;
      g_object_get(source, "current-level-bytes", &queued, nullptr);
      if (ended || queued >= kQueuedBytes) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      auto moved = [this, generation] { return stopping.load() || feedGeneration.load() != generation; };
      ArrivingFile::ReadStatus status = ArrivingFile::ReadStatus::Data;
      if (arriving.arrivedFrom(offset) < static_cast<std::int64_t>(piece.size()) && !arriving.whole()) {
        // Ahead of the bytes while decoded sound is still ahead of the
        // track: no wait the host should hear of yet.
        if (queued > 0 || soundAhead()) {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
          continue;
        }
        status = arriving.waitForBytes(offset, std::max<std::int64_t>(piece.size(), refillBytes()), moved);
        if (moved()) continue;
      }
      std::size_t got = 0;
      if (status == ArrivingFile::ReadStatus::Data) status = arriving.read(offset, piece.data(), piece.size(), got);
      if (status == ArrivingFile::ReadStatus::Cancelled) return;  // let go
      std::lock_guard<std::mutex> lock(feedLock);
      if (feedGeneration.load() != generation) continue;
      if (status == ArrivingFile::ReadStatus::Data) {
        GstBuffer* buffer = gst_buffer_new_allocate(nullptr, got, nullptr);
        if (buffer == nullptr) {
          postError(source, "no memory");
          return;
        }
        gst_buffer_fill(buffer, 0, piece.data(), got);
        GST_BUFFER_OFFSET(buffer) = static_cast<guint64>(offset);
        GstFlowReturn flow = GST_FLOW_OK;
        g_signal_emit_by_name(source, "push-buffer", buffer, &flow);
        gst_buffer_unref(buffer);
        feedOffset = offset + static_cast<std::int64_t>(got);
      } else if (status == ArrivingFile::ReadStatus::End) {
        GstFlowReturn flow = GST_FLOW_OK;
        g_signal_emit_by_name(source, "end-of-stream", &flow);
        feedEnded = true;
      } else {
        postError(source, arriving.failed() ? arriving.failureReason() : std::string("the track could not be read"));
        return;
      }
    }
  }

  static void postError(GstElement* element, const std::string& text) {
    GError* error = g_error_new_literal(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_READ, text.c_str());
    gst_element_post_message(element, gst_message_new_error(GST_OBJECT(element), error, nullptr));
    g_error_free(error);
  }

  // Whether our sound has more than a moment decoded ahead of it.
  bool soundAhead() const {
    if (soundQueue == nullptr) return false;
    guint64 queuedTime = 0;
    g_object_get(soundQueue, "current-level-time", &queuedTime, nullptr);
    return queuedTime > kSoundAhead;
  }

  // With sound, for an arriving track: plays the sound while the host
  // wants it and bytes keep coming, and holds it while a read waits and
  // what was decoded ahead has run out, until a read has its bytes again.
  void paceSound() {
    if (!options.withSound || !options.arriving) return;
    const bool wanted = soundWanted.load();
    bool starving = false;
    if (options.arriving->isWaiting() && soundQueue != nullptr) {
      guint queued = 0;
      g_object_get(soundQueue, "current-level-buffers", &queued, nullptr);
      starving = queued == 0;
    }
    if (soundOn && (!wanted || starving)) {
      gst_element_set_state(pipeline, GST_STATE_PAUSED);
      soundOn = false;
    } else if (!soundOn && wanted && !options.arriving->isWaiting()) {
      gst_element_set_state(pipeline, GST_STATE_PLAYING);
      soundOn = true;
    }
  }

  // The length of an arriving track is estimated again, about every
  // 100 ms, until its bytes are whole.
  void refreshLength() {
    if (!options.arriving || lengthFinal) return;
    const auto now = std::chrono::steady_clock::now();
    if (now < nextLengthLook) return;
    nextLengthLook = now + std::chrono::milliseconds(100);
    lengthFinal = options.arriving->whole() && length.load() > 0;
    updateLength();
  }

  // Takes the messages of the bus: an error fails the track, the end of
  // our sound is reported.
  void readBus(GstBus* bus) {
    while (GstMessage* message = gst_bus_pop_filtered(
               bus, static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_EOS))) {
      if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        std::string reason = error != nullptr ? error->message : "decoding failed";
        if (error != nullptr) g_error_free(error);
        // The download's words where it failed under the decoder.
        if (options.arriving && options.arriving->failed()) reason = options.arriving->failureReason();
        reportFailure(reason);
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
      paceSound();
      refreshLength();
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

  // Set at construction for a file; for an arriving track by the
  // decoder's thread before `ready`, and read by the command thread only
  // after it.
  GstElement* pipeline;
  GstElement* appSink;
  GstElement* volume;      // null without sound
  GstElement* source;      // the appsrc of an arriving track
  GstElement* soundQueue;  // null without sound
  const AudioDecoderOptions options;
  DecodedPcmSink& sink;
  std::atomic<std::int64_t> length{0};
  std::atomic<bool> ready{false};
  std::atomic<bool> stopping{false};
  // An arriving track's: the sound the host wants, its volume, and where
  // the appsrc reads next (its streaming thread's).
  std::atomic<bool> soundWanted{false};
  std::atomic<int> soundVolume{100};
  // Guards feedOffset and feedEnded; the feeder and the thread that
  // seeks (seek-data), held by the feeder only around a push, which never
  // blocks (the appsrc does not block: the feeder keeps its queue short).
  std::mutex feedLock;
  std::int64_t feedOffset = 0;
  bool feedEnded = false;
  // Counts the seeks the appsrc took, so the feeder drops what it read for
  // an earlier place and a wait for bytes there ends.
  std::atomic<std::uint64_t> feedGeneration{0};
  // The worker's own: the arriving track's sound plays; its length is
  // estimated for the last time; when it is estimated next.
  bool soundOn = false;
  bool lengthFinal = false;
  std::chrono::steady_clock::time_point nextLengthLook;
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
  std::atomic<bool> failedOnce{false};
  LibraryThread worker;
  // An arriving track's: reads the download and pushes into the appsrc.
  LibraryThread feeder;
};

}  // namespace

std::unique_ptr<AudioDecoder> openAudioDecoder(const AudioDecoderOptions& options,
                                               DecodedPcmSink& sink, DecoderRefusal& refusal,
                                               std::string& reason) {
  initGstreamer();
  if (options.arriving) {
    // Nothing to check yet: the bytes are still to come.
    std::unique_ptr<GstAudioDecoder> decoder;
    try {
      decoder = std::make_unique<GstAudioDecoder>(Pipeline(), options, sink);
    } catch (...) {
      refusal = DecoderRefusal::NoResources;
      reason = "no memory";
      return nullptr;
    }
    if (!decoder->startArriving()) {
      decoder.reset();
      refusal = DecoderRefusal::NoResources;
      reason = "the decoder could not start";
      return nullptr;
    }
    return decoder;
  }
  if (!g_file_test(options.path.c_str(), G_FILE_TEST_IS_REGULAR)) {
    refusal = DecoderRefusal::MissingFile;
    reason = "no such file";
    return nullptr;
  }
  Pipeline built;
  if (!buildPipeline(options, built, refusal, reason)) return nullptr;
  std::unique_ptr<GstAudioDecoder> decoder;
  try {
    decoder = std::make_unique<GstAudioDecoder>(built, options, sink);
  } catch (...) {
    releasePipeline(built);
    refusal = DecoderRefusal::NoResources;
    reason = "no memory";
    return nullptr;
  }
  GstElement* pipeline = built.pipeline;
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
