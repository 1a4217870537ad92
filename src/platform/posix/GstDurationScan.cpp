/*
 * Finds an audio file's length by running it through filesrc and parsebin into fakesinks, then
 * asking the pipeline for its duration at the end of the stream. scanDurationMs builds the
 * pipeline and waits on its bus, while linkToFakeSink adds sinks as the parser's pads appear.
 * GStreamer must be initialised before the call.
 */
#include "platform/posix/GstDurationScan.h"

#include <gst/gst.h>

namespace velvo_platform {
namespace {

// A whole file parses in milliseconds; only a broken source waits this long.
constexpr GstClockTime kScanTimeout = 10 * GST_SECOND;

// Every stream the parser finds ends in a sink of its own, so none stops
// the scan as not linked. Runs on a streaming thread.
void linkToFakeSink(GstElement* parser, GstPad* pad, gpointer pipeline) {
  (void)parser;
  GstElement* sink = gst_element_factory_make("fakesink", nullptr);
  if (sink == nullptr) return;
  // Without sync the sink takes buffers as fast as they come, not at playing speed.
  g_object_set(sink, "sync", FALSE, nullptr);
  if (!gst_bin_add(GST_BIN(pipeline), sink)) {
    gst_object_unref(sink);
    return;
  }
  // An element added to a running bin does not follow its state by itself; left in NULL, the sink
  // would accept no data.
  gst_element_sync_state_with_parent(sink);
  GstPad* sinkPad = gst_element_get_static_pad(sink, "sink");
  gst_pad_link(pad, sinkPad);
  gst_object_unref(sinkPad);
}

}  // namespace

std::optional<std::int64_t> scanDurationMs(const std::string& path) {
  GstElement* pipeline = gst_pipeline_new(nullptr);
  GstElement* source = gst_element_factory_make("filesrc", nullptr);
  GstElement* parser = gst_element_factory_make("parsebin", nullptr);
  if (pipeline == nullptr || source == nullptr || parser == nullptr) {
    if (pipeline != nullptr) gst_object_unref(pipeline);
    // An element in no bin yet has a floating reference; sinking it first makes the unref drop an
    // owned one.
    if (source != nullptr) gst_object_unref(gst_object_ref_sink(source));
    if (parser != nullptr) gst_object_unref(gst_object_ref_sink(parser));
    return std::nullopt;
  }
  gst_bin_add_many(GST_BIN(pipeline), source, parser, nullptr);
  g_object_set(source, "location", path.c_str(), nullptr);
  // Connected before the pipeline starts, because the pads appear only once data flows.
  g_signal_connect(parser, "pad-added", G_CALLBACK(linkToFakeSink), pipeline);

  std::optional<std::int64_t> length;
  if (gst_element_link(source, parser) &&
      gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE) {
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message = gst_bus_timed_pop_filtered(
        bus, kScanTimeout, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    gint64 duration = -1;
    // A null message means the timeout passed. After that or an error the end was not reached, so
    // the length stays empty.
    if (message != nullptr && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS &&
        gst_element_query_duration(pipeline, GST_FORMAT_TIME, &duration) && duration >= 0) {
      // Nanoseconds become whole milliseconds, rounded down: 2500700000 gives 2500.
      length = duration / static_cast<gint64>(GST_MSECOND);
    }
    if (message != nullptr) gst_message_unref(message);
    gst_object_unref(bus);
  }
  // A pipeline must be in NULL before its last reference goes; this also ends the streaming
  // threads that use it.
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  return length;
}

}  // namespace velvo_platform
