#include <functional>
#include <memory>
#include <utility>

#include <velvomusic/api/ResultCodes.h>

#include "api/ResultAdapters.h"
#include "api/VelvoMusicWrapperImpl.h"
#include "cache/CachePath.h"
#include "gateway/GatewaySettings.h"
#include "platform/WorkerPool.h"
#include "service/CallReports.h"
#include "service/MusicHandler.h"

// Service operations: each returns at once; the answer reaches the host's
// callable on the request's worker thread.

void VelvoMusicWrapperImpl::searchMusic(const MusicSearchParams& params,
                                        MusicListCallback callback) {
  if (!handler) return;
  handler->searchMusic(params, velvo_api::musicListAdapter(std::move(callback)));
}

void VelvoMusicWrapperImpl::searchInspire(int page, int perpage, const std::string& phrase,
                                          const std::string& ip, InspireListCallback callback) {
  if (!handler) return;
  handler->searchInspire(page, perpage, phrase, ip,
                         velvo_api::inspireListAdapter(std::move(callback)));
}

void VelvoMusicWrapperImpl::viewInspire(int page, int perpage, std::int64_t inspireId,
                                        MusicListCallback callback) {
  if (!handler) return;
  // The call holds the gateway settings of this moment, so a renewal
  // before the worker runs does not reach it; it touches nothing of the
  // wrapper, so the worker may outlive it.
  std::function<void()> call = handler->viewInspireCall(
      inspireId, page, perpage, velvo_api::musicListAdapter(std::move(callback)));
  velvo_platform::runOnWorker([call = std::move(call)] { call(); });
}

void VelvoMusicWrapperImpl::downloadMusic(const std::string& userPin, std::int64_t resourceId,
                                          int pinType, const std::string& format,
                                          const std::string& ip,
                                          DownloadProgressCallback onProgress,
                                          DownloadCompleteCallback onComplete) {
  startDownload(userPin, resourceId, pinType, format, ip, std::move(onProgress), std::move(onComplete),
                nullptr);
}

std::shared_ptr<velvo_api::DownloadTicket> VelvoMusicWrapperImpl::startDownload(
    const std::string& userPin, std::int64_t resourceId, int pinType, const std::string& format,
    const std::string& ip, DownloadProgressCallback onProgress, DownloadCompleteCallback onComplete,
    std::shared_ptr<velvo_platform::ArrivingFile> arriving) {
  if (!handler) return nullptr;
  // A format that could steer the path elsewhere, or no cache folder at all
  // (a relative path would land in the process's current directory): the
  // call ends here, before anything is sent.
  int refusal = 0;
  if (!velvo_cache::isPlainFormat(format)) {
    refusal = velvomusic::codes::kUnsafeFormat;
  } else if (velvo_cache::musicDirectory().empty()) {
    refusal = velvomusic::codes::kNoWorkDirectory;
  }
  if (refusal != 0) {
    // Reported like every other outcome, on a worker rather than the
    // host's calling thread.
    if (onComplete || velvo_service::callReportWanted()) {
      velvo_platform::runOnWorker([resourceId, refusal, report = std::move(onComplete)] {
        try {
          if (report) report(resourceId, false, refusal, std::string());
        } catch (...) {
        }
        if (velvo_service::callReportWanted()) {
          CallReport refused;
          refused.operation = "downloadMusic";
          refused.code = refusal;
          velvo_service::finishCall(refused, true);
        }
      });
    }
    return nullptr;
  }
  // Without onComplete the endpoint is still called, but nothing follows.
  ModelCallback continuation;
  std::shared_ptr<velvo_api::DownloadTicket> ticket;
  // A streamed track is fetched for its player even without onComplete.
  if (!onComplete && arriving) onComplete = [](std::int64_t, bool, int, const std::string&) {};
  if (onComplete) {
    ticket = std::make_shared<velvo_api::DownloadTicket>(resourceId, std::move(onProgress),
                                                         std::move(onComplete));
    ticket->setCaFile(nimbo_signer::gatewaySettingsInEffect()->settings.caFile);
    ticket->setArrivingFile(std::move(arriving));
    continuation = [ticket, format](const std::shared_ptr<MusicModel>& model) {
      downloadContinuation(ticket, format, model);
    };
  }
  handler->downloadMusic(userPin, resourceId, pinType, ip, std::move(continuation));
  if (ticket) downloads.add(ticket);
  return ticket;
}

bool VelvoMusicWrapperImpl::cancelDownloads(std::int64_t id) {
  // The track streamed from this download stops first, so the host hears
  // Stopped rather than the download's failure.
  if (streamedId == id) {
    const std::shared_ptr<velvo_api::DownloadTicket> streaming = streamTicket.lock();
    if (streaming && !streaming->ended()) stopPlayback();
  }
  return downloads.cancel(id);
}
