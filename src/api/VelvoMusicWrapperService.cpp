#include <memory>
#include <thread>
#include <utility>

#include <velvomusic/api/ResultCodes.h>

#include "api/ResultAdapters.h"
#include "api/VelvoMusicWrapperImpl.h"
#include "cache/CachePath.h"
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
  // The thread shares the service client, so it may outlive the wrapper.
  struct ViewRecord {
    std::int64_t inspireId;
    int page;
    int perpage;
    std::shared_ptr<MusicHandler> client;
    ModelCallback adapter;
  };
  auto record = std::make_unique<ViewRecord>(ViewRecord{
      inspireId, page, perpage, handler, velvo_api::musicListAdapter(std::move(callback))});
  std::thread([owned = std::move(record)]() mutable {
    owned->client->viewInspire(owned->inspireId, owned->page, owned->perpage,
                               std::move(owned->adapter));
    owned.reset();
  }).detach();
}

void VelvoMusicWrapperImpl::downloadMusic(const std::string& userPin, std::int64_t resourceId,
                                          int pinType, const std::string& format,
                                          const std::string& ip,
                                          DownloadProgressCallback onProgress,
                                          DownloadCompleteCallback onComplete) {
  if (!handler) return;
  if (!velvo_cache::isPlainFormat(format)) {
    // Reported like every other outcome, on a thread of its own rather
    // than the host's calling thread.
    if (onComplete) {
      std::thread([resourceId, report = std::move(onComplete)] {
        try {
          report(resourceId, false, velvomusic::codes::kUnsafeFormat, std::string());
        } catch (...) {
        }
      }).detach();
    }
    return;
  }
  ModelCallback continuation =
      [resourceId, complete = std::move(onComplete), progress = std::move(onProgress),
       format](const std::shared_ptr<MusicModel>& model) {
        downloadContinuation(resourceId, complete, progress, format, model);
      };
  handler->downloadMusic(userPin, resourceId, pinType, ip, std::move(continuation));
}
