#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <velvomusic/api/MusicSearchParams.h>

#include "Session.h"

// The commands of velvo-music. Each runs on the main thread, prints its
// result (a table, or one JSON document with --json) and returns the exit
// code; a call that does not answer in time ends the process.
namespace velvo_cli {

int runSearch(Session& session, const MusicSearchParams& params);
int runInspire(Session& session, int page, int perpage, const std::string& phrase,
               const std::string& ip);
int runView(Session& session, std::int64_t inspireId, int page, int perpage);

struct DownloadRequest {
  std::int64_t id = 0;
  std::string format;
  std::string userPin;
  int pinType = 0;
  std::string ip;
  bool force = false;  // download a track that is already cached again
};
// Downloads a track into the cache; one that is cached already is kept
// unless `force`. Ctrl-C cancels the download (kExitInterrupted).
int runDownload(Session& session, const DownloadRequest& request);

// How `play` plays a track.
struct PlayOptions {
  int seconds = 0;     // at most this long; 0: to the end
  double fromSeconds = 0;  // start here
  int volume = 100;    // percent
  bool loop = false;   // start again at each end, until stopped
  std::string output = "local";  // local, publish or both
  std::string pcmFile;           // the pulled PCM as a WAV file (publish, both)
  // Played while it downloads into the cache (streamMusic), with these
  // arguments of the download call.
  bool stream = false;
  std::string userPin;
  int pinType = 0;
  std::string ip;
};

// Plays a cached track (with `stream`, one that downloads as it plays,
// its buffered time on the status line), showing position and length on a
// status line, for
// at most `seconds` (0: to the end); Ctrl-C and `q` stop it, space pauses
// and resumes, the arrows seek 5 s, `+` and `-` change the volume by 10.
int runPlay(Session& session, std::int64_t id, const std::string& format, const PlayOptions& options);

// The format of track `id` for `command`: `given` when not empty, else the
// one format the track is cached in. When it is cached in none or in
// several, says so as a failure of `command` and gives nothing. runPlay,
// runPath and runCacheRemove take their format through it.
std::optional<std::string> formatFor(Session& session, const std::string& command, std::int64_t id,
                                     const std::string& given);

int runPath(Session& session, std::int64_t id, const std::string& format);
int runConfig(Session& session);
int runCacheList(Session& session);
int runCacheRemove(Session& session, std::int64_t id, const std::string& format);
int runCacheClear(Session& session);

}  // namespace velvo_cli
