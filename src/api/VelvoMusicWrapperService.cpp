#include <memory>
#include <utility>

#include <velvomusic/api/ResultCodes.h>

#include "api/ResultAdapters.h"
#include "api/VelvoMusicWrapperImpl.h"
#include "cache/CachePath.h"
#include "platform/WorkerPool.h"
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
  // The worker shares the service client, so it may outlive the wrapper.
  struct ViewRecord {
    std::int64_t inspireId;
    int page;
    int perpage;
    std::shared_ptr<MusicHandler> client;
    ModelCallback adapter;
  };
  auto record = std::make_shared<ViewRecord>(ViewRecord{
      inspireId, page, perpage, handler, velvo_api::musicListAdapter(std::move(callback))});
  velvo_platform::runOnWorker([owned = std::move(record)]() mutable {
    owned->client->viewInspire(owned->inspireId, owned->page, owned->perpage,
                               std::move(owned->adapter));
    owned.reset();
  });
}

void VelvoMusicWrapperImpl::downloadMusic(const std::string& userPin, std::int64_t resourceId,
                                          int pinType, const std::string& format,
                                          const std::string& ip,
                                          DownloadProgressCallback onProgress,
                                          DownloadCompleteCallback onComplete) {
  if (!handler) return;
  if (!velvo_cache::isPlainFormat(format)) {
    // Reported like every other outcome, on a worker rather than the
    // host's calling thread.
    if (onComplete) {
      velvo_platform::runOnWorker([resourceId, report = std::move(onComplete)] {
        try {
          report(resourceId, false, velvomusic::codes::kUnsafeFormat, std::string());
        } catch (...) {
        }
      });
    }
    return;
  }
  // Without onComplete the endpoint is still called, but nothing follows.
  ModelCallback continuation;
  std::shared_ptr<velvo_api::DownloadTicket> ticket;
  if (onComplete) {
    ticket = std::make_shared<velvo_api::DownloadTicket>(resourceId, std::move(onProgress),
                                                         std::move(onComplete));
    continuation = [ticket, format](const std::shared_ptr<MusicModel>& model) {
      downloadContinuation(ticket, format, model);
    };
  }
  handler->downloadMusic(userPin, resourceId, pinType, ip, std::move(continuation));
  if (ticket) downloads.add(ticket);
}

bool VelvoMusicWrapperImpl::cancelDownloads(std::int64_t id) { return downloads.cancel(id); }
