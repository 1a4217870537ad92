#include <memory>
#include <optional>
#include <utility>

#include <velvomusic/api/ResultCodes.h>
#include <velvomusic/host/FileHelper.h>
#include <velvomusic/host/StringConvert.h>

#include "api/DownloadSizeLimit.h"
#include "api/DownloadTicket.h"
#include "api/DownloadTimeLimit.h"
#include "api/ProgressRelay.h"
#include "api/VelvoMusicWrapperImpl.h"
#include "cache/CachePathLock.h"
#include "cache/CacheUpkeep.h"
#include "http/FileRequest.h"
#include "platform/AudioDecoder.h"
#include "service/CallReports.h"
#include "service/ModelFactory.h"
#include "service/MusicDownloadModel.h"

// The download into the local cache, on the worker thread of the download
// endpoint's request.

namespace {

// The answer code of a service answer that reports success.
constexpr int kAnswerSuccessCode = 200;

void removeIfPresent(const std::string& path) {
  const std::wstring wide = util::stringToWString(path);
  if (util::FileHelper::findFile(wide)) util::FileHelper::removeFile(wide);
}

// What the transfer reported, kept until the guard of the path is let go.
struct TransferOutcome {
  bool reported = false;
  bool success = false;
  int code = 0;
  // For the download's report, when one is wanted: what the request
  // measured.
  bool measured = false;
  CallReport report;
};

// Holds the guard of `cachePath` for the transfer and nothing else: the
// host's progress callable is reached only through `progress`, and the
// outcome is left in `outcome` for a report once the guard is gone. False
// when the download was cancelled while it waited for the guard; nothing is
// touched then.
bool transferUnderGuard(velvo_api::DownloadTicket& ticket, const std::string& url,
                        const std::string& cachePath, const std::string& format,
                        std::optional<velvo_api::ProgressRelay>& progress, TransferOutcome& outcome) {
  const velvo_cache::CachePathLock onlyDownloadOfThisPath(cachePath);
  if (!ticket.beginTransfer()) return false;
  if (!onlyDownloadOfThisPath.held()) {
    // No lock file beside the cache file: something that cannot be removed
    // stands in its place, or the folder is missing or not writable (and
    // the temporary file could not be made either).
    static_cast<void>(ticket.endTransfer());
    const int code = onlyDownloadOfThisPath.unusable() ? velvomusic::codes::kLockUnusable
                                                        : velvomusic::codes::kTemporaryFileFailed;
    outcome.reported = true;
    outcome.success = false;
    outcome.code = code;
    outcome.measured = velvo_service::callReportWanted();  // nothing sent: no figures
    return true;
  }
  removeIfPresent(cachePath);
  auto request = std::make_shared<HttpUtils::FileRequest>(ticket.id(), url, cachePath);
  request->stopRequested = &ticket.stopFlag();
  request->timeout = velvo_api::downloadTimeLimit();
  request->sizeLimit = velvo_api::downloadSizeLimit();
  request->caFile = ticket.caFile();
  request->arriving = ticket.arrivingFile();
  // A player that reads the file as it arrives gets first the bytes at its
  // end that this system's decoder reads before anything else.
  if (request->arriving) request->tailFirst = velvo_platform::tailBytesFirst(format);
  if (ticket.progressCallable()) {
    progress.emplace(ticket.id(), ticket.progressCallable(), ticket.stopFlag());
    request->onProgress = [&progress](std::int64_t, int percent) { progress->report(percent); };
  }
  const bool reporting = velvo_service::callReportWanted();
  HttpUtils::FileRequest& measured = *request;
  request->onComplete = [&outcome, &measured, reporting](std::int64_t, bool success, int code,
                                                         const std::string&) {
    outcome.reported = true;
    outcome.success = success;
    outcome.code = code;
    if (!reporting) return;
    outcome.measured = true;
    velvo_service::fillTransfer(outcome.report, measured.figures);
    outcome.report.attempts = measured.attempts;
    outcome.report.bytes = measured.bytes;
    outcome.report.resumed = measured.resumed;
  };
  if (reporting) velvo_service::logCallStart("download", std::string(), url);
  request->perform();
  // A cancel that came as the transfer finished still ends the download:
  // the fresh file goes, as after any failed download.
  if (ticket.endTransfer() && outcome.success) removeIfPresent(cachePath);
  return true;
}

}  // namespace

void VelvoMusicWrapperImpl::downloadContinuation(
    const std::shared_ptr<velvo_api::DownloadTicket>& ticket, const std::string& format,
    const std::shared_ptr<MusicModel>& model) {
  if (!model) return;
  const int code = model->code;
  const bool success = model->success;
  if (code == velvomusic::codes::kNotSent) {
    ticket->report(success, code, std::string());
    return;
  }
  const auto* answer = dynamic_cast<const MusicDownloadModel*>(model.get());
  if (answer != nullptr && !answer->downloadUrl.empty()) {
    downloadToCache(*ticket, answer->downloadUrl, format);
    return;
  }
  // No address: nothing to fetch, so never a success. An answer that says
  // it succeeded gets a code of its own; one that reports an error (or no
  // answer at all) keeps its code.
  const bool answerSaysSuccess = success && (code == kAnswerSuccessCode || code == 0);
  ticket->report(false, answerSaysSuccess ? velvomusic::codes::kNoDownloadAddress : code,
                 std::string());
}

void VelvoMusicWrapperImpl::downloadToCache(velvo_api::DownloadTicket& ticket,
                                            const std::string& url, const std::string& format) {
  const std::string cachePath = cacheFilePath(ticket.id(), format);
  TransferOutcome outcome;
  std::optional<velvo_api::ProgressRelay> progress;
  const bool transferred =
      !ticket.stopFlag().load() && transferUnderGuard(ticket, url, cachePath, format, progress, outcome);
  // The guard is gone: the host hears the rest, progress first.
  if (progress) progress->finish();
  if (!transferred) {
    // Cancelled while waiting, and normally reported already.
    ticket.report(false, velvomusic::codes::kCancelled, std::string());
  } else if (outcome.reported || ticket.stopFlag().load()) {
    // A complete download may push the cache over its limit: older tracks
    // make room before the host hears of it.
    if (outcome.success && !ticket.stopFlag().load()) velvo_cache::evictToLimit(cachePath);
    const std::optional<int> delivered = ticket.report(outcome.success, outcome.code, cachePath);
    if (outcome.measured && delivered) {
      outcome.report.operation = "download";
      outcome.report.code = *delivered;
      velvo_service::finishCall(outcome.report, !outcome.success || *delivered != 0);
    }
  }
}
