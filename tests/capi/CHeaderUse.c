/* The C interface compiled as C99 with the project's warnings: every record
 * and callable type is usable from C. Called from the C++ tests. */
#include <velvomusic/velvomusic.h>

#include "CHeaderUse.h"

/* Calls the C interface from C code and hands plain integers back, so that the C++ tests can check
   what a C compiler makes of the header. The callables write what they were called with through
   `user`, and c_count_release counts releases in an int that the caller owns. The results are
   either a call's own status, a sum of several results that a test compares with one expected
   number, or a sum of record sizes. */
static void VELVO_CALL onList(void* user, int32_t success, int32_t code, int32_t total,
                              const velvo_music_item* const* musics, size_t count) {
  (void)success;
  (void)code;
  (void)total;
  (void)musics;
  *(size_t*)user = count;
}

int32_t c_search_with_null_handle(int* released) {
  velvo_search_params params = VELVO_SEARCH_PARAMS_INIT;
  return velvo_search_music(NULL, &params, onList, released, c_count_release);
}

int32_t c_init_records_sized(void) {
  const velvo_search_params params = VELVO_SEARCH_PARAMS_INIT;
  const velvo_download_request request = VELVO_DOWNLOAD_REQUEST_INIT;
  const velvo_play_options options = VELVO_PLAY_OPTIONS_INIT;
  const velvo_gateway_config config = VELVO_GATEWAY_CONFIG_INIT;
  /* The && chain is an int in C, 1 or 0. The sizes are compared here because this sizeof is the C
     compiler's. */
  return params.struct_size == sizeof params && params.page == 1 && params.perpage == 20 &&
         params.phrase == NULL && params.desc == 0 && request.struct_size == sizeof request &&
         options.struct_size == sizeof options && options.on_end == NULL &&
         config.struct_size == sizeof config && config.caFile == NULL;
}

void VELVO_CALL c_count_release(void* user) { ++*(int*)user; }

static void VELVO_CALL onState(void* user, int32_t state, const char* error) {
  (void)error;
  *(int32_t*)user = state;
}

int32_t c_state_callback_on_null_handle(int* released) {
  velvo_playback_state_fn on_state = onState;
  return velvo_set_playback_state_callback(NULL, on_state, released, c_count_release);
}

int32_t c_configure_from_file(const char* path, char** reason) {
  return velvo_configure_gateway_from_file(path, reason);
}

int32_t c_process_limits(void) {
  velvo_set_download_size_limit(0);
  velvo_set_gateway_connection_limit(64);
  velvo_set_gateway_multiplexing(1);
  /* With nothing running and no handle the sum is 1 + 0 + 0 + 0 + 0: the idle check alone adds to
     it. */
  return velvo_wait_until_idle(0) + velvo_seek_music(NULL, 0) + velvo_set_music_volume(NULL, 50) +
         velvo_music_volume(NULL) + velvo_set_tick_interval(NULL, 500);
}

uint32_t c_record_sizes(void) {
  return (uint32_t)(sizeof(velvo_music_item) + sizeof(velvo_inspire_item) + sizeof(velvo_tag_item) +
                    sizeof(velvo_play_options) + sizeof(velvo_gateway_info) +
                    sizeof(velvo_cached_music_list) + sizeof(velvo_download_request) +
                    sizeof(velvo_gateway_config));
}

static void VELVO_CALL onReport(void* user, const velvo_call_report* report) {
  *(int32_t*)user = report->code;
}

static void VELVO_CALL onLogLine(void* user, int32_t level, const char* area, const char* text) {
  (void)area;
  (void)text;
  *(int32_t*)user = level;
}

uint32_t c_observability_sizes(void) {
  return (uint32_t)(sizeof(velvo_call_report) + sizeof(velvo_log_file_options));
}

int32_t c_observability_from_c(int* released, velvo_log_file_options* defaults) {
  /* Static, because the log callable keeps this address after the call that set it and no release
     tells when it is let go. */
  static int32_t last = 0;
  const velvo_log_file_options init = VELVO_LOG_FILE_OPTIONS_INIT;
  *defaults = init;
  /* Each is taken and then removed again: the releases run once each. */
  int32_t taken = velvo_set_call_report_callback(onReport, released, c_count_release);
  /* Removing onReport runs the release given with it, the first count in *released. */
  taken += velvo_set_call_report_callback(NULL, NULL, NULL);
  taken += velvo_set_log_callback(VELVO_LOG_DEBUG, onLogLine, &last, NULL);
  /* The NULL callable takes onLogLine away and its own `user` is released at once, the second
     count: 4 taken, 2 released. */
  taken += velvo_set_log_callback(VELVO_LOG_ERROR, NULL, released, c_count_release);
  return taken;
}
