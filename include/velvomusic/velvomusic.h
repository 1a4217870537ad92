#ifndef VELVOMUSIC_VELVOMUSIC_H
#define VELVOMUSIC_VELVOMUSIC_H

/* The C interface of the library: the same music service as the exported
 * class VelvoMusicWrapper (api/VelvoMusicWrapper.h), for hosts of any
 * compiler or language. C99; plain types only. The rules that keep it
 * working across releases are in docs/c-interface.md; in short:
 *
 * - Texts are UTF-8, NUL-terminated. A NULL text argument means "".
 * - Records begin with `struct_size`. A record the host passes in carries
 *   sizeof the record as the host compiled it; the library reads only the
 *   members that fit in it, and the members an older, shorter record lacks
 *   take the class's defaults. Start every such record from its _INIT
 *   macro (VELVO_SEARCH_PARAMS_INIT, ...), which sets struct_size and the
 *   defaults, then set what differs.
 * - A record the library hands out says in `struct_size` how much of it is
 *   there. Lists are handed out as arrays of pointers to records
 *   (`const velvo_x* const* items` and a count): a host steps through the
 *   pointers, never by its own sizeof the record, so records can grow
 *   without breaking a host built against an older header.
 * - What the library takes from the host: every text and record argument
 *   is read, and copied where it must outlive the call, before the call
 *   returns; the host may free or change it then. Nothing the host passes
 *   is kept by reference.
 * - What the library hands to the host: lists and texts passed to a
 *   callable are valid only during that call (copy what you keep). What a
 *   call returns (texts, lists, records) is the host's until it frees it
 *   with the library's own free call named beside it.
 * - Callables are a function pointer and a `void* user`, given back on
 *   every call. Where a call takes a `velvo_release_fn`, it is called once
 *   with `user` when the library lets go of the callables: after their last
 *   call, or at once when the call is refused; NULL for none. It may run on
 *   any thread.
 * - Nothing throws across this interface; failures are returned values.
 * - Calls and codes are only ever added: none is removed, renumbered or
 *   given another meaning.
 * - Threads: as for VelvoMusicWrapper. Operations on one handle come from
 *   one thread at a time; service answers arrive on worker threads of the
 *   request; ticks on the player's timer thread. The process-wide calls
 *   (cache, gateway, limits) are safe from any thread, except the work
 *   directory, which is set before handles are created. */

#include <stddef.h>
#include <stdint.h>

#include "version.h"

#if defined(_WIN32)
#define VELVO_CALL __cdecl
#if defined(VELVO_BUILDING_LIBRARY)
#define VELVO_C_API __declspec(dllexport)
#else
#define VELVO_C_API __declspec(dllimport)
#endif
#else
#define VELVO_CALL
#define VELVO_C_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Codes ------------------------------------------------------------
 * The codes a callable receives are those of the C++ interface
 * (api/ResultCodes.h): the service's own answer code, one of the library's
 * below, or for a download a libcurl result code (below 100) or the HTTP
 * status of the download address. */
#define VELVO_UNREADABLE_ANSWER (-1)      /* no readable code in the answer, or no answer */
#define VELVO_TEMPORARY_FILE_FAILED (-1)  /* a download's temporary or lock file could not be made */
#define VELVO_ANSWER_TOO_LARGE (-2)       /* a service answer past 64 MiB */
#define VELVO_NOT_SENT (-10)              /* never sent: no key pair to sign with */
#define VELVO_UNSAFE_FORMAT (-11)         /* a format that may not name a file */
#define VELVO_CANCELLED (-12)             /* ended by velvo_cancel_download */
#define VELVO_DOWNLOAD_TOO_LARGE (-13)    /* a download's file past the download size limit */
#define VELVO_NO_WORK_DIRECTORY (-14)     /* a download on a handle made with no work directory */
#define VELVO_LOCK_UNUSABLE (-15)         /* something not a lock file stands at "<id>.<format>.lock" */
#define VELVO_NO_DOWNLOAD_ADDRESS (-16)   /* the download answer reported success without an address */
#define VELVO_DOWNLOADED 0                /* a download's transfer finished */

/* What the service calls (velvo_search_music and the others) return. Only
 * with VELVO_ACCEPTED is the answering callable called later; otherwise it
 * never is. These are results of the C calls alone, never a callable's code. */
#define VELVO_ACCEPTED 0
#define VELVO_INVALID_ARGUMENT (-100)   /* NULL handle or callable, or a record too short */
#define VELVO_OUT_OF_RESOURCES (-101)   /* no memory, or no thread could be started */

/* Words for a code, in English: static text, never NULL. */
VELVO_C_API const char* VELVO_CALL velvo_code_text(int32_t code);

/* ---- Version -------------------------------------------------------------
 * The library's own version, in the form of VELVOMUSIC_VERSION (version.h),
 * which gives the headers': VELVOMUSIC_VERSION_NUMBER(major, minor, patch).
 * A host may compare the two to tell a library of another release, e.g.
 * (velvo_version() >> 16) != VELVOMUSIC_VERSION_MAJOR. */
VELVO_C_API uint32_t VELVO_CALL velvo_version(void);

/* ---- Library-allocated memory ----------------------------------------- */

/* Frees a text the library returned; NULL is ignored. */
VELVO_C_API void VELVO_CALL velvo_string_free(char* text);

typedef void(VELVO_CALL* velvo_release_fn)(void* user);

/* ---- Work directory ----------------------------------------------------
 * As VelvoMusicWrapper::setWorkDirectory and workDirectory. The directory
 * is copied. */
VELVO_C_API void VELVO_CALL velvo_set_work_directory(const char* directory);
/* A copy of the stored music directory ("" until one is set), the host's
 * until it frees it with velvo_string_free. NULL only when memory ran out. */
VELVO_C_API char* VELVO_CALL velvo_work_directory(void);

/* ---- The handle --------------------------------------------------------- */

typedef struct velvo_music velvo_music;

/* A new handle over a new wrapper (VelvoMusicWrapper::Create); NULL when
 * it could not be made. */
VELVO_C_API velvo_music* VELVO_CALL velvo_music_create(void);
/* Destroys a handle (VelvoMusicWrapper::Destroy); NULL is ignored.
 * Requests in flight still answer their callables afterwards. */
VELVO_C_API void VELVO_CALL velvo_music_destroy(velvo_music* music);

/* ---- Records ------------------------------------------------------------
 * Members are only ever added at the end of a record; none is removed,
 * moved or retyped. */

/* One entry of a track's or a collection's tag list (TagItem). */
typedef struct velvo_tag_item {
  uint32_t struct_size;
  const char* code;
  int64_t count;
  const char* name;
} velvo_tag_item;

/* One track (MusicItem). */
typedef struct velvo_music_item {
  uint32_t struct_size;
  int64_t id;
  const char* resId;
  int32_t duration;
  const char* displayTitle;
  const char* displayTitleCn;
  const char* assetFormat;
  const char* displayArtistFullname;
  const char* originalResourceReleaseDate;
  const char* ossPreview;
  const char* ossMp3;
  const char* ossWaveJpg;
  int32_t bpm;
  int32_t size;
  int32_t hz;
  int32_t musicType;
  const velvo_tag_item* const* genres; /* genreCount pointers to records */
  size_t genreCount;
  const velvo_tag_item* const* keywords;
  size_t keywordCount;
  const velvo_tag_item* const* moods;
  size_t moodCount;
  int32_t cached; /* 1 when the track's cache file existed as the answer was read */
} velvo_music_item;

/* One inspiration collection (InspireItem). */
typedef struct velvo_inspire_item {
  uint32_t struct_size;
  int64_t id;
  const char* title;
  const char* caption;
  const char* ossImage;
  const char* createdTime;
  const char* updatedTime;
  const velvo_tag_item* const* tags; /* tagCount pointers to records */
  size_t tagCount;
} velvo_inspire_item;

/* The catalogue search request (MusicSearchParams); NULL texts are empty.
 * Start from VELVO_SEARCH_PARAMS_INIT: the first page of 20 tracks, as the
 * class's record (the service refuses page 0 and perpage 0). */
typedef struct velvo_search_params {
  uint32_t struct_size;
  const char* aggregation_type;
  int32_t perpage;
  int32_t page;
  const char* phrase;
  const char* hasVocal;
  const char* bpm;
  const char* duration;
  const char* durationFilter;
  const char* mood;
  const char* sort;
  const char* sortfield;
  const char* user_id;
  int32_t desc; /* nonzero: descending */
} velvo_search_params;

#define VELVO_SEARCH_PARAMS_INIT \
  { (uint32_t)sizeof(velvo_search_params), NULL, 20, 1, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 0 }

/* The arguments of a download (VelvoMusicWrapper::downloadMusic). Start
 * from VELVO_DOWNLOAD_REQUEST_INIT. */
typedef struct velvo_download_request {
  uint32_t struct_size;
  const char* userPin;
  int64_t resourceId;
  int32_t pinType;
  const char* format;
  const char* ip;
} velvo_download_request;

#define VELVO_DOWNLOAD_REQUEST_INIT { (uint32_t)sizeof(velvo_download_request), NULL, 0, 0, NULL, NULL }

/* ---- Service operations ------------------------------------------------
 * Each returns VELVO_ACCEPTED and answers later through its callable, once,
 * on a worker thread; or returns another status and never calls it. The
 * release function follows the rule at the top of this header. Each copies
 * its texts and records before it returns. */

/* Answer of velvo_search_music and velvo_view_inspire: `count` pointers to
 * tracks (NULL when count is 0). The list, its records, their tag lists
 * and every text in them are valid only during the call. */
typedef void(VELVO_CALL* velvo_music_list_fn)(void* user, int32_t success, int32_t code, int32_t total,
                                              const velvo_music_item* const* musics, size_t count);
/* Answer of velvo_search_inspire, valid as velvo_music_list_fn's. */
typedef void(VELVO_CALL* velvo_inspire_list_fn)(void* user, int32_t success, int32_t code, int32_t total,
                                                const velvo_inspire_item* const* inspires, size_t count);
/* Whole-number download progress, reported only when it changes. */
typedef void(VELVO_CALL* velvo_progress_fn)(void* user, int64_t id, int32_t percent);
/* One outcome per download; path ("" when no transfer was tried) is the
 * cache file, valid only during the call. */
typedef void(VELVO_CALL* velvo_complete_fn)(void* user, int64_t id, int32_t success, int32_t code,
                                            const char* path);

VELVO_C_API int32_t VELVO_CALL velvo_search_music(velvo_music* music, const velvo_search_params* params,
                                                  velvo_music_list_fn on_list, void* user,
                                                  velvo_release_fn release);
VELVO_C_API int32_t VELVO_CALL velvo_search_inspire(velvo_music* music, int32_t page, int32_t perpage,
                                                    const char* phrase, const char* ip,
                                                    velvo_inspire_list_fn on_list, void* user,
                                                    velvo_release_fn release);
VELVO_C_API int32_t VELVO_CALL velvo_view_inspire(velvo_music* music, int32_t page, int32_t perpage,
                                                  int64_t inspire_id, velvo_music_list_fn on_list,
                                                  void* user, velvo_release_fn release);
/* on_progress may be NULL; on_complete may not. Both get the same user.
 * The request record and its texts are copied. */
VELVO_C_API int32_t VELVO_CALL velvo_download_music(velvo_music* music,
                                                    const velvo_download_request* request,
                                                    velvo_progress_fn on_progress,
                                                    velvo_complete_fn on_complete, void* user,
                                                    velvo_release_fn release);
/* As VelvoMusicWrapper::cancelDownload: 1 when a download of id was ended, else 0. */
VELVO_C_API int32_t VELVO_CALL velvo_cancel_download(velvo_music* music, int64_t id);

/* ---- Playback ----------------------------------------------------------- */

/* PlayResult */
#define VELVO_PLAY_NOT_CACHED 0
#define VELVO_PLAY_FAILED 1
#define VELVO_PLAY_STARTED 2
#define VELVO_PLAY_STOPPED 3

/* The status of an ended track (PlaybackNotifyStatus, MM_MCINOTIFY's wParam). */
#define VELVO_PLAYBACK_SUCCESSFUL 1
#define VELVO_PLAYBACK_SUPERSEDED 2
#define VELVO_PLAYBACK_ABORTED 4
#define VELVO_PLAYBACK_FAILURE 8

/* Called once a second while the track is current; nonzero ends the calls. */
typedef int32_t(VELVO_CALL* velvo_tick_fn)(void* user, int64_t id);
/* The end of a track, on systems other than Windows (see play options). */
typedef void(VELVO_CALL* velvo_playback_end_fn)(void* user, uint32_t status);

/* Start from VELVO_PLAY_OPTIONS_INIT: no ticks, no window, no end call. */
typedef struct velvo_play_options {
  uint32_t struct_size;
  /* Ticks: NULL plays the track without them (the three-argument playMusic). */
  velvo_tick_fn on_tick;
  void* tick_user;
  velvo_release_fn tick_release; /* called once when the player lets go of on_tick */
  /* Windows: the HWND that receives MM_MCINOTIFY; NULL for none. Ignored elsewhere. */
  void* window;
  /* Elsewhere: called once when the track ends (on the library's playback
   * notification thread; it may call the handle or destroy it). Ignored on Windows. */
  velvo_playback_end_fn on_end;
  void* end_user;
  velvo_release_fn end_release; /* called once when the library lets go of on_end */
} velvo_play_options;

#define VELVO_PLAY_OPTIONS_INIT { (uint32_t)sizeof(velvo_play_options), NULL, NULL, NULL, NULL, NULL, NULL, NULL }

/* Plays a cached track; options may be NULL. Returns a VELVO_PLAY_ value;
 * VELVO_PLAY_FAILED also for a NULL handle, for options whose struct_size
 * is 0 (never filled in), or when the tick thread could
 * not be started. Release functions are called whatever the outcome. The
 * options record is read during the call and not kept. */
VELVO_C_API int32_t VELVO_CALL velvo_play_music(velvo_music* music, int64_t id, const char* format,
                                                const velvo_play_options* options);
/* 1 or 0, as the class's bool operations. */
VELVO_C_API int32_t VELVO_CALL velvo_pause_music(velvo_music* music);
VELVO_C_API int32_t VELVO_CALL velvo_resume_music(velvo_music* music);
VELVO_C_API int32_t VELVO_CALL velvo_stop_music(velvo_music* music);
VELVO_C_API int32_t VELVO_CALL velvo_close_music(velvo_music* music);
/* In the device's default unit (milliseconds); 0 when nothing is open. */
VELVO_C_API int32_t VELVO_CALL velvo_music_length(velvo_music* music);
VELVO_C_API int32_t VELVO_CALL velvo_music_position(velvo_music* music);
/* As VelvoMusicWrapper::seekMusic, setMusicVolume, setTickInterval: 1 or
 * 0 (also for a NULL handle). */
VELVO_C_API int32_t VELVO_CALL velvo_seek_music(velvo_music* music, int32_t milliseconds);
VELVO_C_API int32_t VELVO_CALL velvo_set_music_volume(velvo_music* music, int32_t percent);
/* The volume last set, 0 to 100; 0 for a NULL handle. */
VELVO_C_API int32_t VELVO_CALL velvo_music_volume(velvo_music* music);
/* As VelvoMusicWrapper::setMusicLoop; loop nonzero: on. */
VELVO_C_API void VELVO_CALL velvo_set_music_loop(velvo_music* music, int32_t loop);
VELVO_C_API int32_t VELVO_CALL velvo_set_tick_interval(velvo_music* music, int32_t milliseconds);

/* PlaybackState */
#define VELVO_STATE_PLAYING 0
#define VELVO_STATE_PAUSED 1
#define VELVO_STATE_STOPPED 2
#define VELVO_STATE_COMPLETED 3
#define VELVO_STATE_FAILED 4

/* A change of the player's state (a VELVO_STATE_ value) with the device's
 * error text for VELVO_STATE_FAILED, "" otherwise (valid during the call); on a library thread, and
 * it may call the handle or destroy it (velvo_music_destroy does not wait
 * for a call that runs on another thread). */
typedef void(VELVO_CALL* velvo_playback_state_fn)(void* user, int32_t state, const char* error);

/* As VelvoMusicWrapper::setPlaybackStateCallback: on_state replaces the one
 * before, NULL removes it. The one before is released once, when the
 * player lets go of it; the last one when the handle is destroyed. Returns
 * 1 when taken, 0 (nothing changed, `user` released at once) for a NULL
 * handle or when memory ran out. */
VELVO_C_API int32_t VELVO_CALL velvo_set_playback_state_callback(velvo_music* music,
                                                                 velvo_playback_state_fn on_state,
                                                                 void* user, velvo_release_fn release);
/* A copy of the cache file's path of (id, format), or NULL when it is not
 * there; the host's until it frees it with velvo_string_free. */
VELVO_C_API char* VELVO_CALL velvo_local_music_path(velvo_music* music, int64_t id, const char* format);

/* ---- Decoded PCM for the host's mixer ----------------------------------- */

/* MusicOutput: where the tracks played from now on go. */
#define VELVO_OUTPUT_LOCAL 0
#define VELVO_OUTPUT_PUBLISH 1
#define VELVO_OUTPUT_BOTH 2

/* PcmFormat: signed 16-bit samples, interleaved for two channels. */
typedef struct velvo_pcm_format {
  uint32_t struct_size;
  int32_t sample_rate; /* 8000 to 48000 */
  int32_t channels;    /* 1 or 2 */
} velvo_pcm_format;
#define VELVO_PCM_FORMAT_INIT { (uint32_t)sizeof(velvo_pcm_format), 48000, 2 }

/* As VelvoMusicWrapper::setMusicOutput (a VELVO_OUTPUT_ value): 1, or 0
 * for a NULL handle or an unknown value. */
VELVO_C_API int32_t VELVO_CALL velvo_set_music_output(velvo_music* music, int32_t output);
/* As VelvoMusicWrapper::setPcmFormat: 1, or 0 (nothing changed) for a NULL
 * handle or format, or one outside the ranges. */
VELVO_C_API int32_t VELVO_CALL velvo_set_pcm_format(velvo_music* music, const velvo_pcm_format* format);
/* As VelvoMusicWrapper::readMusicPcm: the frames copied into `out` (room
 * for frames x channels samples), 0 for a NULL handle or `out`;
 * position_ms may be NULL. Never blocks, allocates or waits: for the
 * host's audio thread. */
VELVO_C_API int32_t VELVO_CALL velvo_read_music_pcm(velvo_music* music, int16_t* out, int32_t frames,
                                                     int64_t* position_ms);
/* 10 ms of PCM of track `id` on a library thread; `pcm` is valid during
 * the call only. It must not call the handle. */
typedef void(VELVO_CALL* velvo_pcm_fn)(void* user, int64_t id, const int16_t* pcm, int32_t frames,
                                       int64_t position_ms);
/* As VelvoMusicWrapper::setPcmCallback: on_pcm replaces the one before,
 * NULL removes it (the host pulls again). `user` is released once: when
 * the library lets go of the callable, or at once when refused (a NULL
 * handle, no memory: 0). */
VELVO_C_API int32_t VELVO_CALL velvo_set_pcm_callback(velvo_music* music, velvo_pcm_fn on_pcm, void* user,
                                                       velvo_release_fn release);
/* As VelvoMusicWrapper::setPublishVolume: 1 or 0 (also for a NULL handle). */
VELVO_C_API int32_t VELVO_CALL velvo_set_publish_volume(velvo_music* music, int32_t percent);

/* ---- Gateway settings --------------------------------------------------- */

/* GatewayConfig. NULL texts are empty. Start from
 * VELVO_GATEWAY_CONFIG_INIT. */
typedef struct velvo_gateway_config {
  uint32_t struct_size;
  const char* baseUrl;
  const char* region;
  const char* serviceName;
  const char* accessKeyId;
  const char* secretAccessKey;
  const char* caFile; /* PEM bundle trusted instead of the system's; NULL or "": the system's */
} velvo_gateway_config;

#define VELVO_GATEWAY_CONFIG_INIT { (uint32_t)sizeof(velvo_gateway_config), NULL, NULL, NULL, NULL, NULL, NULL }

/* As VelvoMusicWrapper::configureGateway: 1 when the settings were taken,
 * 0 (nothing changed) when they cannot work, and velvo_gateway_info_get's
 * configureError then says why; 0 with nothing recorded for a NULL or too
 * short record. The library keeps its own copies (of the secret only for
 * signing); the record stays the host's. */
VELVO_C_API int32_t VELVO_CALL velvo_configure_gateway(const velvo_gateway_config* config);

/* As VelvoMusicWrapper::configureGatewayFromFile: 1 when the settings file
 * at path (UTF-8) was taken, else 0 with nothing changed. When reason is
 * not NULL, *reason is set: NULL after success, otherwise why the file was
 * refused (NULL only when memory ran out), the host's until it frees it
 * with velvo_string_free. */
VELVO_C_API int32_t VELVO_CALL velvo_configure_gateway_from_file(const char* path, char** reason);

/* GatewaySource */
#define VELVO_SOURCE_UNSET 0
#define VELVO_SOURCE_DEFAULT 1
#define VELVO_SOURCE_ENVIRONMENT 2
#define VELVO_SOURCE_FILE 3
#define VELVO_SOURCE_HOST 4

/* GatewayInfo: the settings in effect, never the secret. */
typedef struct velvo_gateway_info {
  uint32_t struct_size;
  const char* baseUrl;
  const char* region;
  const char* serviceName;
  const char* accessKeyId;
  int32_t secretSet;
  int32_t baseUrlSource;
  int32_t regionSource;
  int32_t serviceNameSource;
  int32_t accessKeyIdSource;
  int32_t secretSource;
  const char* settingsFile;
  const char* settingsFileError;
  const char* caFile; /* "": the system's trust */
  int32_t caFileSource;
  const char* environmentError;  /* why the VELVO_* variables are refused; "" when they are not */
  const char* hostSettingsFile;  /* velvo_configure_gateway_from_file's file; "" otherwise */
  /* Why the host's last velvo_configure_gateway or
   * velvo_configure_gateway_from_file was refused; "" when it was taken or
   * none was made. */
  const char* configureError;
} velvo_gateway_info;

/* As VelvoMusicWrapper::gatewayInfo: a copy, with its texts, the host's
 * until it frees it with velvo_gateway_info_free. NULL only when memory ran
 * out. */
VELVO_C_API velvo_gateway_info* VELVO_CALL velvo_gateway_info_get(void);
VELVO_C_API void VELVO_CALL velvo_gateway_info_free(velvo_gateway_info* info);

/* ---- Limits --------------------------------------------------------------- */

/* As VelvoMusicWrapper::setDownloadTimeLimit. */
VELVO_C_API void VELVO_CALL velvo_set_download_time_limit(int32_t seconds);
/* As VelvoMusicWrapper::setDownloadSizeLimit. */
VELVO_C_API void VELVO_CALL velvo_set_download_size_limit(int64_t bytes);
/* As VelvoMusicWrapper::setGatewayConnectionLimit. */
VELVO_C_API void VELVO_CALL velvo_set_gateway_connection_limit(int32_t connections);
/* As VelvoMusicWrapper::waitUntilIdle: 1 when the library is idle (a host
 * may then unload it), 0 when something still ran at the end of the wait. */
VELVO_C_API int32_t VELVO_CALL velvo_wait_until_idle(int32_t milliseconds);

/* ---- The local cache ------------------------------------------------------
 * As the cache calls of VelvoMusicWrapper. */

typedef struct velvo_cached_music {
  uint32_t struct_size;
  int64_t id;
  const char* format;
  const char* path;
  int64_t bytes;
  int64_t lastUsed; /* seconds since 1970-01-01T00:00:00Z */
} velvo_cached_music;

typedef struct velvo_cached_music_list {
  uint32_t struct_size;
  const velvo_cached_music* const* items; /* count pointers to records, most recently used first */
  size_t count;
} velvo_cached_music_list;

/* The cached tracks: a list, its records and their texts, the host's until
 * it frees them all with velvo_cached_music_list_free. NULL only when
 * memory ran out. */
VELVO_C_API velvo_cached_music_list* VELVO_CALL velvo_cached_music_get(void);
VELVO_C_API void VELVO_CALL velvo_cached_music_list_free(velvo_cached_music_list* list);
VELVO_C_API int64_t VELVO_CALL velvo_cache_size(void);
/* 1 when the track was removed, else 0. */
VELVO_C_API int32_t VELVO_CALL velvo_remove_cached_music(int64_t id, const char* format);
/* How many files were removed. */
VELVO_C_API int32_t VELVO_CALL velvo_clear_cache(void);
VELVO_C_API void VELVO_CALL velvo_set_cache_limit(int64_t bytes);

/* ---- Saying what happened: words for codes, call reports, the log -------
 * As VelvoMusicWrapper::codeText, setCallReportCallback, setLogCallback and
 * setLogFile: process-wide, safe from any thread, off until set. */

/* Where a code came from (CodeContext). */
#define VELVO_CONTEXT_GATEWAY_CALL 0 /* a list callable's code, or a download its endpoint refused */
#define VELVO_CONTEXT_DOWNLOAD 1     /* on_complete's code once a transfer was tried (path not "") */

/* Words for a code as it came from `context`, with what to check where that
 * helps: static English text, never NULL. velvo_code_text(code), which has
 * no context, answers with a gateway call's words where they say something
 * of their own (401: the signature), else with a download's (28: timed out). */
VELVO_C_API const char* VELVO_CALL velvo_code_text_in(int32_t code, int32_t context);

/* CallReport: what one service call or download did. Handed out by the
 * library, valid during the call only; struct_size says how much of it is
 * there. Texts are never NULL (""), and never hold a secret, a signature or
 * an Authorization value. Times in microseconds from the transfer's start. */
typedef struct velvo_call_report {
  uint32_t struct_size;
  const char* operation; /* "searchMusic", "searchInspire", "viewInspire", "downloadMusic", "download" */
  const char* nonce;     /* the client's id of the call (its signature's nonce) */
  const char* requestId; /* the gateway's id of its answer, when it had one */
  int32_t httpStatus;    /* 0: no answer */
  int32_t curlCode;      /* libcurl's result; 0: none or success */
  const char* curlText;  /* libcurl's words for curlCode */
  int32_t code;          /* the code the host's callable received */
  int32_t connectionReused;
  int64_t nameLookupMicroseconds;
  int64_t connectMicroseconds;
  int64_t tlsMicroseconds;
  int64_t firstByteMicroseconds;
  int64_t totalMicroseconds;
  int32_t attempts;      /* requests sent (a resent or resumed one counts); 0: none */
  int64_t bytes;         /* a download's bytes of the file */
  int32_t resumed;       /* a download that continued a cut-off transfer */
} velvo_call_report;

/* Called once per call, after the host's own callable of that call, on the
 * call's thread. */
typedef void(VELVO_CALL* velvo_call_report_fn)(void* user, const velvo_call_report* report);

/* on_report replaces the one before (NULL removes it); the one before is
 * released once when the library lets go of it. Returns 1 when taken, 0
 * (nothing changed, `user` released at once) when memory ran out. */
VELVO_C_API int32_t VELVO_CALL velvo_set_call_report_callback(velvo_call_report_fn on_report, void* user,
                                                              velvo_release_fn release);

/* LogLevel: a log set to one level gets the lines of that level and the
 * more severe ones. */
#define VELVO_LOG_ERROR 0
#define VELVO_LOG_WARNING 1
#define VELVO_LOG_INFO 2
#define VELVO_LOG_DEBUG 3 /* also libcurl's trace of each transfer's headers */

/* One log line: its level, the part of the library that wrote it and its
 * text (no line feed), valid during the call only. On the thread that wrote
 * it, possibly holding a lock of the library: it must not call the library. */
typedef void(VELVO_CALL* velvo_log_fn)(void* user, int32_t level, const char* area, const char* text);

/* Routes the lines of `minimum` (a VELVO_LOG_ value) and more severe to
 * on_line, replacing the callable before (NULL ends the route), which is
 * released once when the library lets go of it. Returns 1 when taken, 0
 * (nothing changed, `user` released at once) for a `minimum` outside
 * VELVO_LOG_ERROR..VELVO_LOG_DEBUG or when memory ran out. */
VELVO_C_API int32_t VELVO_CALL velvo_set_log_callback(int32_t minimum, velvo_log_fn on_line, void* user,
                                                      velvo_release_fn release);

/* The log file (VelvoMusicWrapper::setLogFile): `path` (UTF-8) and
 * "<path>.1" take turns, never more than 2 x maxBytes between them. */
typedef struct velvo_log_file_options {
  uint32_t struct_size;
  const char* path; /* NULL or "": the file route ends */
  int64_t maxBytes; /* of each of the two files; at least 1 */
  int32_t minimum;  /* a VELVO_LOG_ value */
} velvo_log_file_options;

#define VELVO_LOG_FILE_OPTIONS_INIT \
  { (uint32_t)sizeof(velvo_log_file_options), NULL, 1048576, VELVO_LOG_INFO }

/* Returns 1 when the route is set (or ended, for no path), 0 when the file
 * cannot be made, maxBytes is below 1, `minimum` is not a level or the
 * record is NULL or too short; the file route is ended then. */
VELVO_C_API int32_t VELVO_CALL velvo_set_log_file(const velvo_log_file_options* options);

/* ---- Gateway transport -----------------------------------------------------
 * How gateway calls travel. */

/* As VelvoMusicWrapper::setGatewayHttp2: 0 keeps every gateway call on
 * HTTP/1.1; any other value offers HTTP/2 over TLS (the default), whose
 * multiplexing carries the calls in flight on one connection. */
VELVO_C_API void VELVO_CALL velvo_set_gateway_multiplexing(int32_t enabled);

/* ---- Playing while downloading --------------------------------------------
 * See docs/streaming.md. */

/* The player's state while a streamed track waits for bytes (then
 * VELVO_STATE_PLAYING again), beside the other VELVO_STATE_ values. */
#define VELVO_STATE_BUFFERING 5

/* As VelvoMusicWrapper::streamMusic: velvo_download_music's download (same
 * arguments, callables, user and release) and a play of the track as it
 * arrives, with `play` as velvo_play_music takes it (may be NULL).
 * VELVO_ACCEPTED, or VELVO_INVALID_ARGUMENT (nothing called) for a NULL
 * handle, request or on_complete, or play options whose struct_size is 0;
 * VELVO_OUT_OF_RESOURCES when no thread or memory. Every release function
 * (user's, tick_release, end_release) is called once whatever the outcome.
 * What the play does comes through the state callable. */
VELVO_C_API int32_t VELVO_CALL velvo_stream_music(velvo_music* music, const velvo_download_request* request,
                                                  velvo_progress_fn on_progress, velvo_complete_fn on_complete,
                                                  void* user, velvo_release_fn release,
                                                  const velvo_play_options* play);
/* As VelvoMusicWrapper::musicBufferedMs: how far ahead of the position the
 * open track's bytes reach, in milliseconds; 0 for a NULL handle or when
 * nothing is open. */
VELVO_C_API int32_t VELVO_CALL velvo_music_buffered_ms(velvo_music* music);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* VELVOMUSIC_VELVOMUSIC_H */
