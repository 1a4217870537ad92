// download: fetches a track into the cache, with its progress; Ctrl-C
// cancels it.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include <velvomusic/api/ResultCodes.h>

#include "Commands.h"
#include "ExitCode.h"
#include "HostEnvironment.h"
#include "PendingCall.h"
#include "ProgressDisplay.h"
#include "ResultMeaning.h"

namespace velvo_cli {
namespace {

using Clock = std::chrono::steady_clock;

// The arguments of the completion callback, held together so that they reach the waiting loop in
// one piece. `path` is looked at after a failure too, where runDownload tests whether it is empty.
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

// Prints the cached file of `request` at `path`; `alreadyCached` says that
// it was there before and was kept.
int printCached(Session& session, const DownloadRequest& request, const std::string& path,
                bool alreadyCached) {
  // The error_code overload reports a failure instead of throwing. A size that cannot be read
  // leaves the result at kExitOk and shows as null in JSON, as 0 bytes in the text.
  std::error_code error;
  const auto size = std::filesystem::file_size(std::filesystem::u8path(path), error);
  if (session.json()) {
    Json::Value document(Json::objectValue);
    document["id"] = static_cast<Json::Int64>(request.id);
    document["format"] = request.format;
    document["path"] = path;
    document["size"] = error ? Json::Value() : Json::Value(static_cast<Json::UInt64>(size));
    document["alreadyCached"] = alreadyCached;
    session.printJson(document);
  } else if (alreadyCached) {
    std::printf("%lld is already cached at %s (%llu bytes); --force downloads it again\n",
                static_cast<long long>(request.id), path.c_str(),
                error ? 0ULL : static_cast<unsigned long long>(size));
  } else {
    std::printf("downloaded %lld to %s (%llu bytes)\n", static_cast<long long>(request.id),
                path.c_str(), error ? 0ULL : static_cast<unsigned long long>(size));
  }
  return kExitOk;
}

// Serves both ends of a cancel: the download's own report of it, and the grace period running out.
int reportCancelled(Session& session, const DownloadRequest& request) {
  std::fprintf(stderr, "velvo-music: download of %lld cancelled\n",
               static_cast<long long>(request.id));
  if (session.json()) printErrorDocument(velvomusic::codes::kCancelled, "cancelled");
  return kExitInterrupted;
}

}  // namespace

// Starts the download, then polls `pending` from the calling thread, which alone draws progress,
// reads the interrupt flag and watches the clocks; the callbacks only hand over what they are
// given.
int runDownload(Session& session, const DownloadRequest& request) {
  VelvoMusicWrapper& music = session.wrapper();
  if (!request.force) {
    const std::string cached = music.localMusicPath(request.id, request.format);
    if (!cached.empty()) return printCached(session, request, cached, true);
  }

  // Set before the download starts, so that a Ctrl-C in its first moments cancels it rather than
  // killing the process.
  catchInterrupts();
  // Both callbacks hold their own share, so the object lives until the last side lets go.
  auto pending = std::make_shared<PendingCall<DownloadOutcome>>();
  music.downloadMusic(
      request.userPin, request.id, request.pinType, request.format, request.ip,
      [pending](std::int64_t, int percent) { pending->progress(percent); },
      [pending](std::int64_t, bool success, int code, const std::string& path) {
        pending->finish(DownloadOutcome{success, code, path});
      });

  // The timeout bounds the silence: each progress report restarts it.
  // After Ctrl-C only the cancelled download's report is awaited.
  const auto silence = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(session.options().timeoutSeconds));
  ProgressDisplay progress(stdout, isTerminal(stdout), request.id);
  DownloadOutcome outcome;
  auto lastHeard = Clock::now();
  bool cancelling = false;
  auto cancelledAt = Clock::now();
  while (true) {
    const auto event = pending->next(kPoll);
    if (event.kind == PendingCall<DownloadOutcome>::Event::Finished) {
      outcome = event.answer;
      break;
    }
    if (event.kind == PendingCall<DownloadOutcome>::Event::Progress) {
      lastHeard = Clock::now();
      // The display was finished when the cancel began, so later reports are not drawn.
      if (!session.json() && !cancelling) progress.show(event.percent);
      continue;
    }
    // `cancelling` is not reset, so cancelDownload is called a single time however often Ctrl-C is
    // pressed.
    if (!cancelling && interruptRequested()) {
      cancelling = true;
      cancelledAt = Clock::now();
      progress.finish();
      music.cancelDownload(request.id);
    }
    // With kCancelGrace at 10 s, a Ctrl-C 3 s into the download ends the process shortly after 13
    // s if no report arrives.
    if (cancelling && Clock::now() - cancelledAt > kCancelGrace) {
      std::fflush(stdout);
      reportCancelled(session, request);
      exitNow(kExitInterrupted);
    }
    // With a timeout of 30, progress every 20 s keeps a download going without limit, while 31 s
    // of quiet end it.
    if (!cancelling && Clock::now() - lastHeard > silence) {
      progress.finish();
      session.timedOut("download");
    }
  }
  progress.finish();
  waitForRelease(pending);

  // The outcome decides, not `cancelling`: a download that completes before the cancel takes hold
  // is printed as a success.
  if (!outcome.success && outcome.code == velvomusic::codes::kCancelled) {
    return reportCancelled(session, request);
  }
  if (!outcome.success) {
    return session.fail("download", outcome.code,
                        downloadCodeMeaning(outcome.code, !outcome.path.empty(),
                                            VelvoMusicWrapper::gatewayInfo().baseUrl));
  }
  return printCached(session, request, outcome.path, false);
}

}  // namespace velvo_cli
