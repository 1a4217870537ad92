#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../platform/WindowHandle.h"
#include "../version.h"
#include "CachedMusic.h"
#include "CallReport.h"
#include "CodeContext.h"
#include "GatewayConfig.h"
#include "GatewayFileResult.h"
#include "GatewayInfo.h"
#include "LogLevel.h"
#include "MusicCallbacks.h"
#include "MusicSearchParams.h"
#include "PcmOutput.h"
#include "PlayResult.h"
#include "PlaybackState.h"
#include "VelvoExport.h"

// The music service of a live room, as the host sees it.
//
// Use: setWorkDirectory, then Create, then the operations, then Destroy.
// The operations must be called from one thread at a time. Service
// operations (1 to 4) return at once and answer later through the given
// callable on a worker thread; playback operations answer with their result.
// Standard library types cross this interface, so host and library share
// one build of the standard library.
//
// The order of the virtual operations is binary interface: never reorder.
class VELVO_API VelvoMusicWrapper {
 public:
  VelvoMusicWrapper() = default;
  VelvoMusicWrapper(const VelvoMusicWrapper&) {}
  VelvoMusicWrapper& operator=(const VelvoMusicWrapper&) { return *this; }
  virtual ~VelvoMusicWrapper();

  virtual void searchMusic(const MusicSearchParams& params, MusicListCallback callback) = 0;
  virtual void searchInspire(int page, int perpage, const std::string& phrase, const std::string& ip,
                             InspireListCallback callback) = 0;
  virtual void viewInspire(int page, int perpage, std::int64_t inspireId,
                           MusicListCallback callback) = 0;
  // Fetches track `resourceId` into the cache file "<id>.<format>" of the
  // music directory; onComplete reports once, with the cache path when a
  // transfer was tried. Answered at once, on a thread of its own, with
  // nothing sent and no file written: a `format` other than ASCII letters
  // and digits (codes::kUnsafeFormat), and a wrapper created before any
  // setWorkDirectory, which has no cache (codes::kNoWorkDirectory); the
  // path is empty then.
  virtual void downloadMusic(const std::string& userPin, std::int64_t resourceId, int pinType,
                             const std::string& format, const std::string& ip,
                             DownloadProgressCallback onProgress,
                             DownloadCompleteCallback onComplete) = 0;
  virtual PlayResult playMusic(std::int64_t id, const std::string& format,
                               PlaybackTickCallback onTick, HWND window) = 0;
  virtual PlayResult playMusic(std::int64_t id, const std::string& format, HWND window) = 0;
  virtual bool pauseMusic() = 0;
  virtual bool resumeMusic() = 0;
  virtual bool stopMusic() = 0;
  // Length and position of the current track in milliseconds; 0 when no
  // track is open or the device cannot say.
  virtual int musicLength() = 0;
  virtual int musicPosition() = 0;
  virtual std::string localMusicPath(std::int64_t id, const std::string& format) = 0;
  virtual bool closeMusic() = 0;

  // Ends every download of `id` that this wrapper started and that has not
  // reported yet; returns whether there was one. Each reports
  // onComplete(id, false, codes::kCancelled, path) exactly once, after
  // every progress report it makes: at once, with an empty path, when it
  // still waits for the endpoint's answer or for an earlier download of
  // the same file (nothing is fetched when the answer arrives); within
  // about a second, with the cache path, when it is transferring, even
  // from a silent server. No temporary file is left, and the cache file is
  // as after any failed download. Progress queued for the host is dropped;
  // a progress call already running ends normally. Called on the host's
  // calling thread, like the operations; the reports come on the
  // download's threads, never inside this call. Downloads of a destroyed
  // wrapper can no longer be cancelled; they run to their end. Throws
  // nothing.
  bool cancelDownload(std::int64_t id);

  // Plays track `resourceId` while it downloads. The download is
  // downloadMusic's, with the same arguments, progress, one onComplete
  // report, cache file and refusals (a refused call plays nothing); the
  // track plays as playMusic(resourceId, format, onTick, window) would,
  // through the output chosen (in Local mode through the library's own
  // sound, as the system's device cannot play a growing file), as soon as
  // the first of its bytes have arrived and been decoded. While it waits
  // for bytes the state callable hears Buffering, then Playing again; it
  // ends only at the track's real end. seekMusic to a place not yet
  // arrived waits for it. A track already in the cache just plays (no
  // download; onComplete reports success with its path, on a library
  // thread). A download that fails stops the track (Failed, with the
  // download's words) and leaves no cache file; stopMusic, closeMusic or
  // cancelDownload(resourceId) while it still arrives end both, and leave
  // no cache file; a dropped connection that the download continues plays
  // on. Host's calling thread; throws nothing but std::system_error when
  // no thread can start.
  void streamMusic(const std::string& userPin, std::int64_t resourceId, int pinType,
                   const std::string& format, const std::string& ip,
                   DownloadProgressCallback onProgress, DownloadCompleteCallback onComplete,
                   PlaybackTickCallback onTick, HWND window);
  // How far ahead of the position the open track's bytes reach, in
  // milliseconds: for a streamed track the bytes arrived so far; for a
  // whole file (a cached track, or a streamed one whose download ended)
  // the rest of the track. 0 when no track is open.
  int musicBufferedMs();

  // Playback controls beside the virtual operations. Each runs on the
  // host's calling thread, like them, and acts on this wrapper's player;
  // none throws.

  // Moves the current track to `milliseconds`, clamped to 0 and its
  // length. A playing track plays on from there and still ends with its
  // one end report (the window's Successful, the state callback's
  // Completed); a paused one stays paused at the place until resumeMusic.
  // False when no track is open (nothing sent), or when the device refuses
  // the seek (a playing track then plays on from where it stands).
  bool seekMusic(int milliseconds);

  // The volume of the current track and the ones after it, 0 to 100
  // percent (100 before any call). MP3 and other compressed tracks take it
  // themselves; a WAV track's device has no volume of its own, so this
  // process's sound output is set instead (see the README). False for a
  // value outside 0 to 100, which changes nothing, or when the device of
  // the open track refused it (the value still holds for the next track).
  bool setMusicVolume(int percent);
  // The volume last set, 0 to 100.
  int musicVolume() const;

  // Whether a track starts again at its end, for the current track and the
  // ones after it (off before any call). A looping track returns to its
  // start as soon as it ends; the host hears no end for it (no window
  // notification, no Completed) until looping is off and it ends, or it
  // is stopped.
  void setMusicLoop(bool loop);

  // The host's state callable (empty: none; replaces the one before). It
  // is called on a library thread, never the host's, once per change:
  // Playing (playMusic started, resumeMusic, a seek after the end),
  // Paused, Stopped (stopMusic, closeMusic, the next playMusic, a second
  // playMusic of a ticking id), Completed (played to the end, not
  // looping), Failed (the device refused the track, or failed while
  // playing) with the device's error text; the text is empty for the
  // others. Also without a window; the window's notification is as
  // before. It may call the wrapper, or destroy it; reports not yet made
  // when the wrapper is destroyed are dropped, and Destroy does not wait
  // for a call that runs (the callable is let go of once it returns).
  void setPlaybackStateCallback(PlaybackStateCallback callback);

  // Milliseconds between the tick callable's calls, 100 to 1000 (1000
  // before any call), from the next tick of the current track on. False,
  // changing nothing, outside that range. The callable and its rule (true
  // ends the calls) are as before.
  bool setTickInterval(int milliseconds);

  // Decoded PCM for the host's mixer (the music the audience hears). See
  // docs/pcm-output.md.

  // Where the tracks played from now on go (Local before any call): the
  // playback device as before, decoded for the host only (Publish), or
  // both our sound and the host's PCM from one decode (Both). Kept for
  // every playMusic after it; the track that plays keeps its output. Every
  // playback operation, control and report works the same in each.
  void setMusicOutput(MusicOutput output);
  MusicOutput musicOutput() const;
  // The form of the PCM for the tracks played from now on: 8000 to 48000
  // Hz, 1 or 2 channels, signed 16-bit interleaved (48000 Hz, 2 channels
  // before any call). False, changing nothing, outside that.
  bool setPcmFormat(const PcmFormat& format);
  // Copies up to `frames` frames of the current Publish or Both track, at
  // its current place, into `out` (room for frames x channels samples) and
  // returns how many it copied; `positionMs` (may be null) gets the track
  // position of the first. 0 when nothing plays, when paused or stopped, at
  // the end, while a seek has decoded nothing yet, and while a PCM callable
  // is set. Never blocks, allocates or waits for the decoder: made for the
  // host's audio thread, every 10 ms. With Publish the host's pulls are the
  // clock: the track moves as it is pulled, the decoder stays at most about
  // 200 ms ahead, and the track ends once its last frame is pulled. With
  // Both our sound is the clock and a host that falls behind loses what it
  // did not take. Safe from one thread at a time besides the host's
  // calling thread.
  int readMusicPcm(std::int16_t* out, int frames, std::int64_t* positionMs);
  // The host's PCM callable (empty: none, the host pulls instead), called
  // with 10 ms chunks in real time on a library thread while a Publish or
  // Both track plays; it replaces pulling. It must not call the wrapper.
  void setPcmCallback(PcmCallback callback);
  // The level of the host's PCM, 0 to 100 percent of the decoded amplitude
  // (100 before any call), apart from setMusicVolume (our own sound); each
  // leaves the other alone. At once, also for the track that plays. False,
  // changing nothing, outside 0 to 100.
  bool setPublishVolume(int percent);
  int publishVolume() const;

  // Creates a wrapper; never null. Exceptions of construction reach the caller.
  static VelvoMusicWrapper* Create();
  // Deletes a wrapper made by Create; null is ignored. Requests in flight
  // run to their end and still call the host's callables, on the library's
  // threads; a destroyed wrapper's playback timer ends. A track that plays
  // goes on to its end (unheard by the host), after which the library
  // closes the device so the next wrapper plays; until then a new
  // wrapper's playMusic answers Failed. A paused or ended track is closed
  // at once. Destroy does not wait for any of them, nor for a callable
  // that runs on another thread: see waitUntilIdle before unloading the
  // library. It may be called from inside the wrapper's own callables.
  static void Destroy(VelvoMusicWrapper* wrapper);

  // The library's own version, in the form of VELVOMUSIC_VERSION
  // (version.h), which gives the headers':
  // VELVOMUSIC_VERSION_NUMBER(major, minor, patch). A host compares the two
  // to tell a library of another release. Safe from any thread; never fails.
  static std::uint32_t version();

  // Waits, at most `milliseconds` (0 or less: only looks), until no call of
  // the library is in flight and none of its threads is left: every
  // service call and download of every wrapper has made its last report
  // and the host's callables have returned, and the library's workers, its
  // gateway loops and the timers of destroyed wrappers have ended, and
  // no track a destroyed wrapper left playing still plays. Idle threads
  // (the playback device's too, while nothing plays) are ended at once and
  // kept connections closed, so a quiet library is left at once. Returns
  // true when that happened: a host may then unload the library (dlclose,
  // FreeLibrary), provided it starts no call in between and has destroyed
  // every wrapper. False when something still runs at the end of the wait
  // (unloading then is unsafe), and at once when called from inside a
  // callable the library is running (it could never see its own thread
  // end). Safe from any thread; throws nothing. Calls made afterwards
  // start threads again as usual.
  static bool waitUntilIdle(int milliseconds);

  // How many gateway connections the library keeps open for reuse at
  // least (each kept for about a minute unused); after a larger burst it
  // keeps as many as were in flight at once, until a minute passes without
  // such a burst, so the next burst of that size opens none, and never more
  // than the process may hold. Default 128, clamped to 1..1024. Downloads
  // keep no connection. Process-wide; safe from any thread; never fails.
  static void setGatewayConnectionLimit(int connections);
  // Whether gateway calls over TLS offer HTTP/2 (default true, where the
  // library's build speaks it): a gateway that takes it carries the calls
  // in flight on one connection; false keeps every call on HTTP/1.1, each
  // in flight on a connection of its own. Applies to connections opened
  // afterwards. Process-wide; safe from any thread; never fails.
  static void setGatewayHttp2(bool enabled);
  // Stores `directory` with the music subdirectory appended; empty, or
  // holding an embedded NUL, is ignored.
  // Read by Create only. Not synchronised with workDirectory or Create.
  static void setWorkDirectory(const std::string& directory);
  // The stored music directory; empty until a non-empty directory is set.
  static const std::string& workDirectory();
  // The gateway settings this process signs its calls with, without the
  // secret, and where each value came from: the host's (configureGateway,
  // configureGatewayFromFile) once given; before that each VELVO_* variable
  // over the JSON file named by VELVO_GATEWAY_CONFIG, read once on first
  // use. Also names that file and the host's, and says why the file or a
  // variable is refused, if so. Safe from any thread; it may read the
  // settings file (never waiting on it, as below) on its first call.
  static GatewayInfo gatewayInfo();

  // Every source of gateway settings passes one check before its values
  // are used, and a source that fails it is refused with a reason that
  // never quotes a secret or a control character:
  // - no value holds a control character (below 0x20, or 0x7F);
  // - the base URL is "http://" or "https://" and a host (and port) alone:
  //   a DNS name of at most 253 characters or an IP literal, no user, path
  //   or query; one trailing "/" is dropped first, in every source (so
  //   "https://gw.example/" is "https://gw.example", "https://gw.example//"
  //   is refused);
  // - the access key id, region and service name hold only ASCII letters,
  //   digits, "-", "_", "." and "~" (what a credential scope can carry),
  //   at most 128 characters each;
  // - a CA file, when named, is a regular file of at most 8 MiB holding at
  //   least one PEM certificate.
  // A settings file (VELVO_GATEWAY_CONFIG, configureGatewayFromFile) is a
  // JSON object of the members "baseUrl", "region", "serviceName",
  // "accessKeyId", "secretAccessKey" and "caFile", all text; it is opened
  // without waiting (a FIFO or a device is refused, not read), must be a
  // regular file and may hold at most 64 KiB.

  // Makes `config` the gateway settings of this process, over the VELVO_*
  // variables and the settings file; an empty region means the default
  // region, an empty caFile the system's trust. Calling it again renews
  // them (new keys, say): a request that has already started keeps the
  // settings it started with, every request that starts afterwards signs
  // with the new ones, and each request sees one whole set, never a new key
  // with an old secret. The library keeps its own copy of the secret, only
  // for signing, and wipes the one it replaces; `config` stays the
  // caller's. It reads the CA file it names, never the settings file. Safe
  // from any thread, also while requests run.
  // Failure: returns false and changes nothing when the settings fail the
  // check above or lack the base URL, the access key id or the secret;
  // gatewayInfo().configureError then says why, naming the member
  // ("accessKeyId: is not given"), until the next call is taken.
  static bool configureGateway(const GatewayConfig& config);

  // Reads the settings file at `path` (UTF-8) and makes its settings the
  // host's, as configureGateway would: the file must give the base URL,
  // the access key id and the secret, and pass the check above; a relative
  // caFile is taken from the current folder. gatewayInfo() then names the
  // file. The copy of the file
  // the library read is wiped when it is done with it. Safe from any
  // thread; it waits on no file.
  // Failure: `configured` false, nothing changed, and `reason` says why
  // ("no such file", "not a regular file", "larger than 65536 bytes",
  // "not JSON (line 2, column 5)", "it gives no secretAccessKey",
  // "member \"region\": holds a control character", ...), as
  // gatewayInfo().configureError does until the next call is taken.
  static GatewayFileResult configureGatewayFromFile(const std::string& path);

  // The longest a download's transfer may take in all, in seconds, for
  // every download that starts afterwards; 0 or less restores the default
  // of 100 s. A transfer that goes past it fails with libcurl's time-out
  // code (28); one that stays below 1 byte a second for 12 s fails so too,
  // whatever the limit. Process-wide; safe from any thread; never fails.
  static void setDownloadTimeLimit(int seconds);

  // The largest file a download may fetch, in bytes, for every download
  // that starts afterwards; 0 or less restores the default of 2 GiB. A
  // download whose answer announces a larger file (its Content-Length, or
  // the whole length in its Content-Range) stops at once, and one of
  // unknown length stops as soon as the bytes received pass the limit: it
  // reports codes::kDownloadTooLarge, leaves no temporary file, and the
  // cache file is as after any failed download. Process-wide; safe from any
  // thread; never fails.
  static void setDownloadSizeLimit(std::int64_t bytes);

  // The local cache: the files "<id>.<format>" in the music directory of
  // the most recent Create, which several processes may share. Only names
  // made that way are tracks; the temporary file of a download
  // ("<id>.<format>.tempfile") and the lock file beside a track in use
  // ("<id>.<format>.lock") never are. A track is never removed while it
  // plays in this process or while a download of any process works on it.
  // Each call reads the folder afresh; safe from any thread, also from
  // inside a host callable. Before the first Create, or with no work
  // directory, there is no cache: the lists are empty and nothing is
  // removed. Failures are values, nothing throws.

  // The cached tracks, most recently used (downloaded or played) first.
  static std::vector<CachedMusic> cachedMusic();
  // The bytes of all cached tracks.
  static std::int64_t cacheSize();
  // Removes the cached track (id, format). False, removing nothing, for a
  // format that may not name a file (see downloadMusic), a track that is
  // not cached, the track that plays, one being downloaded, or a file the
  // system refuses to remove.
  static bool removeCachedMusic(std::int64_t id, const std::string& format);
  // Removes every cached track but those kept as above, and the temporary
  // files that no download of any process is writing, and then the lock
  // files no one holds and whatever else (a link, an empty folder, a pipe)
  // stands where a lock file belongs. Returns how many tracks and
  // temporary files it removed.
  static int clearCache();
  // Caps the bytes of the cached tracks: after each successful download
  // the least recently used tracks are removed until the cache fits, never
  // the track just downloaded or one kept as above. 0 (the default), or
  // less, for no limit. Process-wide; the next download applies it.
  static void setCacheLimit(std::int64_t bytes);

  // ---- Saying what happened: words for codes, call reports, the log ----
  // All process-wide, safe from any thread, and off until set: a host that
  // sets none of them pays for none (no report is built, no line formatted).

  // Words for `code` as it came from `context`, with what to check where
  // that helps: the library's codes, the service's answer codes and HTTP
  // statuses, libcurl's codes of a download. Static English text, never null.
  static const char* codeText(int code, CodeContext context);

  // The host's callable for a CallReport of every service call and every
  // download (empty: none; replaces the one before). Called once per call,
  // after the host's own callable of that call has returned, on the call's
  // thread; downloadMusic makes two: "download" for the file transfer
  // (after onComplete) and then "downloadMusic" for its endpoint's call. It
  // must not block for long: the call's thread waits for it.
  static void setCallReportCallback(CallReportCallback callback);

  // Routes the library's log lines of `minimum` and more severe to
  // `callback` (empty: the route ends; replaces the one before). See
  // LogLevel.h for the levels and the callable's thread.
  static void setLogCallback(LogLevel minimum, LogCallback callback);

  // Routes the log lines of `minimum` and more severe to the file `path`
  // (UTF-8), with "<path>.1" taking turns with it: when the next line would
  // take `path` past `maxBytes`, `path` becomes "<path>.1" and a new `path`
  // is begun, so the two never hold more than 2 x maxBytes. A file already
  // at `path` becomes "<path>.1" at once. Each line is
  // "<UTC time> <level> <area>: <text>". An empty path ends the route.
  // False, with the route ended, when maxBytes is below 1 or the file
  // cannot be made. Both routes may be set at once, each with its level.
  static bool setLogFile(const std::string& path, std::int64_t maxBytes, LogLevel minimum);
};
