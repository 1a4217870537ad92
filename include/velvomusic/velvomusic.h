#ifndef VELVOMUSIC_VELVOMUSIC_H
#define VELVOMUSIC_VELVOMUSIC_H

/* The C interface of the library: the same music service as the exported
 * class VelvoMusicWrapper (api/VelvoMusicWrapper.h), for hosts of any
 * compiler or language. C99; plain types only.
 *
 * - Texts are UTF-8, NUL-terminated. A NULL text argument means "".
 * - Records begin with `struct_size`. A record the host passes in carries
 *   sizeof the record as the host compiled it; the library reads only the
 *   members that fit in it, so a host built against an older header keeps
 *   working. A record the library hands out says how much of it is there.
 * - Callables are a function pointer and a `void* user`, given back on
 *   every call. Where a call takes a `velvo_release_fn`, it is called once
 *   with `user` when the library lets go of the callables: after their last
 *   call, or at once when the call is refused; NULL for none. It may run on
 *   any thread.
 * - Lists and texts passed to a callable are valid only during the call.
 * - What the library allocates for the host (texts, lists, records) is
 *   freed with the library's own free call named beside it.
 * - Nothing throws across this interface; failures are returned values.
 * - Threads: as for VelvoMusicWrapper. Operations on one handle come from
 *   one thread at a time; service answers arrive on worker threads of the
 *   request; ticks on the player's timer thread. The process-wide calls
 *   (cache, gateway, limits) are safe from any thread, except the work
 *   directory, which is set before handles are created. */

#include <stddef.h>
#include <stdint.h>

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
#define VELVO_DOWNLOADED 0                /* a download's transfer finished */

/* What the service calls (velvo_search_music and the others) return. Only
 * with VELVO_ACCEPTED is the answering callable called later; otherwise it
 * never is. These are results of the C calls alone, never a callable's code. */
#define VELVO_ACCEPTED 0
#define VELVO_INVALID_ARGUMENT (-100)   /* NULL handle or callable, or a record too short */
#define VELVO_OUT_OF_RESOURCES (-101)   /* no memory, or no thread could be started */

/* Words for a code, in English: static text, never NULL. */
VELVO_C_API const char* VELVO_CALL velvo_code_text(int32_t code);

/* ---- Library-allocated memory ----------------------------------------- */

/* Frees a text the library returned; NULL is ignored. */
VELVO_C_API void VELVO_CALL velvo_string_free(char* text);

typedef void(VELVO_CALL* velvo_release_fn)(void* user);

/* ---- Work directory ----------------------------------------------------
 * As VelvoMusicWrapper::setWorkDirectory and workDirectory. */
VELVO_C_API void VELVO_CALL velvo_set_work_directory(const char* directory);
/* The stored music directory ("" until one is set); free it with
 * velvo_string_free. NULL only when memory ran out. */
VELVO_C_API char* VELVO_CALL velvo_work_directory(void);

/* ---- The handle --------------------------------------------------------- */

typedef struct velvo_music velvo_music;

/* A new handle over a new wrapper (VelvoMusicWrapper::Create); NULL when
 * it could not be made. */
VELVO_C_API velvo_music* VELVO_CALL velvo_music_create(void);
/* Destroys a handle (VelvoMusicWrapper::Destroy); NULL is ignored.
 * Requests in flight still answer their callables afterwards. */
VELVO_C_API void VELVO_CALL velvo_music_destroy(velvo_music* music);

/* ---- Records ----------------------------------------------------------- */

typedef struct velvo_tag_item {
  uint32_t struct_size;
  const char* code;
  int64_t count;
  const char* name;
} velvo_tag_item;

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
  const velvo_tag_item* genres;
  size_t genreCount;
  const velvo_tag_item* keywords;
  size_t keywordCount;
  const velvo_tag_item* moods;
  size_t moodCount;
  int32_t cached; /* 1 when the track's cache file existed as the answer was read */
} velvo_music_item;

typedef struct velvo_inspire_item {
  uint32_t struct_size;
  int64_t id;
  const char* title;
  const char* caption;
  const char* ossImage;
  const char* createdTime;
  const char* updatedTime;
  const velvo_tag_item* tags;
  size_t tagCount;
} velvo_inspire_item;

/* The catalogue search request (MusicSearchParams); NULL texts are empty. */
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

/* The arguments of a download (VelvoMusicWrapper::downloadMusic). */
typedef struct velvo_download_request {
  uint32_t struct_size;
  const char* userPin;
  int64_t resourceId;
  int32_t pinType;
  const char* format;
  const char* ip;
} velvo_download_request;

/* ---- Service operations ------------------------------------------------
 * Each returns VELVO_ACCEPTED and answers later through its callable, once,
 * on a worker thread; or returns another status and never calls it. The
 * release function follows the rule at the top of this header. */

/* Answer of velvo_search_music and velvo_view_inspire. */
typedef void(VELVO_CALL* velvo_music_list_fn)(void* user, int32_t success, int32_t code, int32_t total,
                                              const velvo_music_item* musics, size_t count);
/* Answer of velvo_search_inspire. */
typedef void(VELVO_CALL* velvo_inspire_list_fn)(void* user, int32_t success, int32_t code, int32_t total,
                                                const velvo_inspire_item* inspires, size_t count);
/* Whole-number download progress, reported only when it changes. */
typedef void(VELVO_CALL* velvo_progress_fn)(void* user, int64_t id, int32_t percent);
/* One outcome per download; path ("" when no transfer was tried) is the cache file. */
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
/* on_progress may be NULL; on_complete may not. Both get the same user. */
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

typedef struct velvo_play_options {
  uint32_t struct_size;
  /* Ticks: NULL plays the track without them (the three-argument playMusic). */
  velvo_tick_fn on_tick;
  void* tick_user;
  velvo_release_fn tick_release; /* called once when the player lets go of on_tick */
  /* Windows: the HWND that receives MM_MCINOTIFY; NULL for none. Ignored elsewhere. */
  void* window;
  /* Elsewhere: called once when the track ends (on the library's playback
   * notification thread; it must not call the handle). Ignored on Windows. */
  velvo_playback_end_fn on_end;
  void* end_user;
  velvo_release_fn end_release; /* called once when the library lets go of on_end */
} velvo_play_options;

/* Plays a cached track; options may be NULL. Returns a VELVO_PLAY_ value;
 * VELVO_PLAY_FAILED also for a NULL handle or when the tick thread could
 * not be started. Release functions are called whatever the outcome. */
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
 * error text for VELVO_STATE_FAILED, "" otherwise; on a library thread, and
 * it must not call the handle. */
typedef void(VELVO_CALL* velvo_playback_state_fn)(void* user, int32_t state, const char* error);

/* As VelvoMusicWrapper::setPlaybackStateCallback: on_state replaces the one
 * before, NULL removes it. The one before is released once, when the
 * player lets go of it; the last one when the handle is destroyed. Returns
 * 1 when taken, 0 (nothing changed, `user` released at once) for a NULL
 * handle or when memory ran out. */
VELVO_C_API int32_t VELVO_CALL velvo_set_playback_state_callback(velvo_music* music,
                                                                 velvo_playback_state_fn on_state,
                                                                 void* user, velvo_release_fn release);
/* The cache file of (id, format), or NULL when it is not there; free it
 * with velvo_string_free. */
VELVO_C_API char* VELVO_CALL velvo_local_music_path(velvo_music* music, int64_t id, const char* format);

/* ---- Gateway settings --------------------------------------------------- */

/* GatewayConfig. NULL texts are empty. */
typedef struct velvo_gateway_config {
  uint32_t struct_size;
  const char* baseUrl;
  const char* region;
  const char* serviceName;
  const char* accessKeyId;
  const char* secretAccessKey;
  const char* caFile; /* PEM bundle trusted instead of the system's; NULL or "": the system's */
} velvo_gateway_config;

/* As VelvoMusicWrapper::configureGateway: 1 when the settings were taken,
 * 0 (nothing changed) when they cannot work or the record is too short. */
VELVO_C_API int32_t VELVO_CALL velvo_configure_gateway(const velvo_gateway_config* config);

/* As VelvoMusicWrapper::configureGatewayFromFile: 1 when the settings file
 * at path (UTF-8) was taken, else 0 with nothing changed. When reason is
 * not NULL, *reason is set: NULL after success, otherwise why the file was
 * refused (NULL only when memory ran out), freed with velvo_string_free. */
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
} velvo_gateway_info;

/* As VelvoMusicWrapper::gatewayInfo; free it with velvo_gateway_info_free.
 * NULL only when memory ran out. */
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
  const velvo_cached_music* items; /* most recently used first */
  size_t count;
} velvo_cached_music_list;

/* The cached tracks; free the list with velvo_cached_music_list_free. NULL
 * only when memory ran out. */
VELVO_C_API velvo_cached_music_list* VELVO_CALL velvo_cached_music_get(void);
VELVO_C_API void VELVO_CALL velvo_cached_music_list_free(velvo_cached_music_list* list);
VELVO_C_API int64_t VELVO_CALL velvo_cache_size(void);
/* 1 when the track was removed, else 0. */
VELVO_C_API int32_t VELVO_CALL velvo_remove_cached_music(int64_t id, const char* format);
/* How many files were removed. */
VELVO_C_API int32_t VELVO_CALL velvo_clear_cache(void);
VELVO_C_API void VELVO_CALL velvo_set_cache_limit(int64_t bytes);

/* ---- Gateway transport -----------------------------------------------------
 * How gateway calls travel. */

/* As VelvoMusicWrapper::setGatewayHttp2: 0 keeps every gateway call on
 * HTTP/1.1; any other value offers HTTP/2 over TLS (the default), whose
 * multiplexing carries the calls in flight on one connection. */
VELVO_C_API void VELVO_CALL velvo_set_gateway_multiplexing(int32_t enabled);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* VELVOMUSIC_VELVOMUSIC_H */
