// download: fetches a track into the cache, with its progress.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "Commands.h"
#include "ExitCode.h"
#include "HostEnvironment.h"
#include "PendingCall.h"
#include "ProgressDisplay.h"
#include "ResultMeaning.h"

namespace velvo_cli {
namespace {

struct DownloadOutcome {
  bool success = false;
  int code = 0;
  std::string path;
};

}  // namespace

int runDownload(Session& session, const DownloadRequest& request) {
  auto pending = std::make_shared<PendingCall<DownloadOutcome>>();
  session.wrapper().downloadMusic(
      request.userPin, request.id, request.pinType, request.format, request.ip,
      [pending](std::int64_t, int percent) { pending->progress(percent); },
      [pending](std::int64_t, bool success, int code, const std::string& path) {
        pending->finish(DownloadOutcome{success, code, path});
      });

  // The timeout bounds the silence: each progress report restarts it.
  ProgressDisplay progress(stdout, isTerminal(stdout), request.id);
  DownloadOutcome outcome;
  while (true) {
    const auto event =
        pending->next(std::chrono::duration<double>(session.options().timeoutSeconds));
    if (event.kind == PendingCall<DownloadOutcome>::Event::Silent) {
      progress.finish();
      session.timedOut("download");
    }
    if (event.kind == PendingCall<DownloadOutcome>::Event::Finished) {
      outcome = event.answer;
      break;
    }
    if (!session.json()) progress.show(event.percent);
  }
  progress.finish();
  waitForRelease(pending);

  if (!outcome.success) {
    return session.fail("download", outcome.code,
                        downloadCodeMeaning(outcome.code, !outcome.path.empty(),
                                            VelvoMusicWrapper::gatewayInfo().baseUrl));
  }
  std::error_code error;
  const auto size = std::filesystem::file_size(outcome.path, error);
  if (session.json()) {
    Json::Value document(Json::objectValue);
    document["id"] = static_cast<Json::Int64>(request.id);
    document["format"] = request.format;
    document["path"] = outcome.path;
    document["size"] = error ? Json::Value() : Json::Value(static_cast<Json::UInt64>(size));
    session.printJson(document);
  } else {
    std::printf("downloaded %lld to %s (%llu bytes)\n", static_cast<long long>(request.id),
                outcome.path.c_str(), error ? 0ULL : static_cast<unsigned long long>(size));
  }
  return kExitOk;
}

}  // namespace velvo_cli
