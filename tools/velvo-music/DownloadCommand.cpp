// download: fetches a track into the cache, with its progress; Ctrl-C
// cancels it, and so does the command's own --timeout.
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include <velvomusic/api/ResultCodes.h>
#include <velvomusic/api/VelvoMusicWrapper.h>

#include "Commands.h"
#include "ExitCode.h"
#include "HostEnvironment.h"
#include "PendingCall.h"
#include "ProgressDisplay.h"
#include "ResultMeaning.h"

namespace velvo_cli {
namespace {

using Clock = std::chrono::steady_clock;

struct DownloadOutcome {
  bool success = false;
  int code = 0;
  std::string path;
};

// How long a cancelled download may take to report before the process
// ends without its report.
constexpr std::chrono::seconds kCancelGrace{10};

// Short waits, so that Ctrl-C is seen at once.
constexpr std::chrono::milliseconds kPoll{100};

// What ends a download before it reports by itself.
enum class Stopping { No, Interrupted, TimedOut };

// The track (id, format) as the library's cache lists it: a link or a
// folder at the cache path is no cached track.
std::optional<CachedMusic> cachedTrack(std::int64_t id, const std::string& format) {
  for (const CachedMusic& track : VelvoMusicWrapper::cachedMusic()) {
    if (track.id == id && track.format == format) return track;
  }
  return std::nullopt;
}

// The tracks of `before` that are no longer cached, but for (id, format).
std::vector<CachedMusic> goneSince(const std::vector<CachedMusic>& before, std::int64_t id,
                                   const std::string& format) {
  const std::vector<CachedMusic> after = VelvoMusicWrapper::cachedMusic();
  std::vector<CachedMusic> gone;
  for (const CachedMusic& track : before) {
    if (track.id == id && track.format == format) continue;
    bool kept = false;
    for (const CachedMusic& now : after) kept = kept || (now.id == track.id && now.format == track.format);
    if (!kept) gone.push_back(track);
  }
  return gone;
}

// Prints the cached `track` of `request`; `alreadyCached` says that it was
// there before and was kept, `evicted` the tracks the download removed to
// keep the cache within its limit.
int printCached(Session& session, const DownloadRequest& request, const CachedMusic& track,
                bool alreadyCached, const std::vector<CachedMusic>& evicted = {}) {
  if (session.json()) {
    Json::Value document(Json::objectValue);
    document["id"] = static_cast<Json::Int64>(request.id);
    document["format"] = request.format;
    document["path"] = track.path;
    document["size"] = static_cast<Json::Int64>(track.bytes);
    document["alreadyCached"] = alreadyCached;
    if (!alreadyCached) {
      Json::Value& removed = document["evicted"] = Json::Value(Json::arrayValue);
      for (const CachedMusic& gone : evicted) {
        Json::Value entry(Json::objectValue);
        entry["id"] = static_cast<Json::Int64>(gone.id);
        entry["format"] = gone.format;
        entry["path"] = gone.path;
        entry["size"] = static_cast<Json::Int64>(gone.bytes);
        removed.append(entry);
      }
    }
    session.printJson(document);
  } else if (alreadyCached) {
    std::printf("%lld is already cached at %s (%lld bytes); --force downloads it again\n",
                static_cast<long long>(request.id), track.path.c_str(),
                static_cast<long long>(track.bytes));
  } else {
    std::printf("downloaded %lld to %s (%lld bytes)\n", static_cast<long long>(request.id),
                track.path.c_str(), static_cast<long long>(track.bytes));
    for (const CachedMusic& gone : evicted) {
      std::printf("removed %lld.%s (%lld bytes) to keep the cache within --cache-limit\n",
                  static_cast<long long>(gone.id), gone.format.c_str(),
                  static_cast<long long>(gone.bytes));
    }
  }
  return kExitOk;
}

int reportCancelled(Session& session, const DownloadRequest& request) {
  std::fprintf(stderr, "velvo-music: download of %lld cancelled\n",
               static_cast<long long>(request.id));
  if (session.json()) printErrorDocument(kExitInterrupted, velvomusic::codes::kCancelled, "cancelled");
  return kExitInterrupted;
}

}  // namespace

int runDownload(Session& session, const DownloadRequest& request) {
  VelvoMusicWrapper& music = session.wrapper();
  if (!request.force) {
    const std::optional<CachedMusic> cached = cachedTrack(request.id, request.format);
    if (cached) return printCached(session, request, *cached, true);
  }
  const std::vector<CachedMusic> before = VelvoMusicWrapper::cachedMusic();

  catchInterrupts();
  auto pending = std::make_shared<PendingCall<DownloadOutcome>>();
  music.downloadMusic(
      request.userPin, request.id, request.pinType, request.format, request.ip,
      [pending](std::int64_t, int percent) { pending->progress(percent); },
      [pending](std::int64_t, bool success, int code, const std::string& path) {
        pending->finish(DownloadOutcome{success, code, path});
      });

  // The timeout bounds the silence: each progress report restarts it.
  // Ctrl-C or the timeout cancel the download, so that it leaves no
  // temporary file; then only its report is awaited.
  const auto silence = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(session.options().timeoutSeconds));
  ProgressDisplay progress(stdout, isTerminal(stdout), request.id);
  DownloadOutcome outcome;
  auto lastHeard = Clock::now();
  Stopping stopping = Stopping::No;
  auto cancelledAt = Clock::now();
  while (true) {
    const auto event = pending->next(kPoll);
    if (event.kind == PendingCall<DownloadOutcome>::Event::Finished) {
      outcome = event.answer;
      break;
    }
    if (event.kind == PendingCall<DownloadOutcome>::Event::Progress) {
      lastHeard = Clock::now();
      if (!session.json() && stopping == Stopping::No) progress.show(event.percent);
      continue;
    }
    if (stopping == Stopping::No) {
      if (interruptRequested()) stopping = Stopping::Interrupted;
      else if (Clock::now() - lastHeard > silence) stopping = Stopping::TimedOut;
      if (stopping != Stopping::No) {
        cancelledAt = Clock::now();
        progress.finish();
        music.cancelDownload(request.id);
      }
    }
    if (stopping != Stopping::No && Clock::now() - cancelledAt > kCancelGrace) {
      std::fflush(stdout);
      if (stopping == Stopping::TimedOut) session.timedOut("download");
      reportCancelled(session, request);
      exitNow(kExitInterrupted);
    }
  }
  progress.finish();
  waitForRelease(pending);

  if (!outcome.success && outcome.code == velvomusic::codes::kCancelled) {
    if (stopping == Stopping::TimedOut) session.timedOut("download");
    return reportCancelled(session, request);
  }
  if (!outcome.success) {
    return session.fail("download", outcome.code,
                        downloadCodeMeaning(outcome.code, !outcome.path.empty(),
                                            VelvoMusicWrapper::gatewayInfo().baseUrl));
  }
  // The track as the cache lists it now, and what its limit made room for.
  const std::optional<CachedMusic> cached = cachedTrack(request.id, request.format);
  CachedMusic track;
  track.id = request.id;
  track.format = request.format;
  track.path = outcome.path;
  return printCached(session, request, cached ? *cached : track, false,
                     goneSince(before, request.id, request.format));
}

}  // namespace velvo_cli
