#ifndef VELVO_TEST_CHEADERUSE_H
#define VELVO_TEST_CHEADERUSE_H

#include <velvomusic/velvomusic.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A search through a NULL handle from C code, with c_count_release as the
 * release function on `released`; returns the call's status. */
int32_t c_search_with_null_handle(int* released);
/* 1 when every _INIT macro, in C, sizes its record and gives the class's
 * defaults (page 1 of 20 for a search), else 0. */
int32_t c_init_records_sized(void);
/* Adds one to the int that user points to. */
void VELVO_CALL c_count_release(void* user);
/* The state callable set on a NULL handle from C code, with
 * c_count_release on `released`; returns the call's result. */
int32_t c_state_callback_on_null_handle(int* released);
/* velvo_configure_gateway_from_file called from C code. */
int32_t c_configure_from_file(const char* path, char** reason);
/* Restores the default size and connection limits from C code; returns the
 * sum of an idle check and of the playback controls on a NULL handle. */
int32_t c_process_limits(void);
/* The sum of the record sizes as C lays them out. */
uint32_t c_record_sizes(void);
/* The sizes of the call report and the log file record as C lays them out. */
uint32_t c_observability_sizes(void);
/* Sets and removes a report and a log callable from C, counting releases
 * in *released; fills *defaults with VELVO_LOG_FILE_OPTIONS_INIT. Returns
 * how many of the four calls succeeded. */
int32_t c_observability_from_c(int* released, velvo_log_file_options* defaults);

#ifdef __cplusplus
}
#endif

#endif
