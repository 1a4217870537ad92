#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../platform/WindowHandle.h"
#include "CachedMusic.h"
#include "GatewayConfig.h"
#include "GatewayInfo.h"
#include "MusicCallbacks.h"
#include "MusicSearchParams.h"
#include "PlayResult.h"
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

  // Creates a wrapper; never null. Exceptions of construction reach the caller.
  static VelvoMusicWrapper* Create();
  // Deletes a wrapper made by Create; null is ignored.
  static void Destroy(VelvoMusicWrapper* wrapper);
  // Stores `directory` with the music subdirectory appended; empty is ignored.
  // Read by Create only. Not synchronised with workDirectory or Create.
  static void setWorkDirectory(const std::string& directory);
  // The stored music directory; empty until a non-empty directory is set.
  static const std::string& workDirectory();
  // The gateway settings this process signs its calls with, without the
  // secret, and where each value came from: the host's (configureGateway)
  // once given; before that each VELVO_* variable over the JSON file named
  // by VELVO_GATEWAY_CONFIG, read once on first use. Also names that file
  // and says why it cannot be used, if so. Safe from any thread.
  static GatewayInfo gatewayInfo();

  // Makes `config` the gateway settings of this process, over the VELVO_*
  // variables and the settings file; an empty region means the default
  // region. Calling it again renews them (new keys, say): a request that
  // has already started keeps the settings it started with, every request
  // that starts afterwards signs with the new ones, and each request sees
  // one whole set, never a new key with an old secret. The library keeps
  // its own copy of the secret, only for signing, and wipes the one it
  // replaces; `config` stays the caller's. Safe from any thread, also
  // while requests run.
  // Failure: returns false and changes nothing when the settings cannot
  // work: an empty access key id or secret, a base URL that is not
  // "http://" or "https://" followed by a host (and port) alone (a path,
  // query or trailing "/" is refused), or a control character in any value.
  static bool configureGateway(const GatewayConfig& config);

  // The longest a download's transfer may take in all, in seconds, for
  // every download that starts afterwards; 0 or less restores the default
  // of 100 s. A transfer that goes past it fails with libcurl's time-out
  // code (28); one that stays below 1 byte a second for 12 s fails so too,
  // whatever the limit. Process-wide; safe from any thread; never fails.
  static void setDownloadTimeLimit(int seconds);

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
};
