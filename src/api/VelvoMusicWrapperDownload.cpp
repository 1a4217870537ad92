#include <memory>

#include <velvomusic/api/ResultCodes.h>
#include <velvomusic/host/FileHelper.h>
#include <velvomusic/host/StringConvert.h>

#include "api/VelvoMusicWrapperImpl.h"
#include "cache/CachePathLock.h"
#include "cache/CacheUpkeep.h"
#include "http/FileRequest.h"
#include "service/ModelFactory.h"
#include "service/MusicDownloadModel.h"

// The download into the local cache, on the worker thread of the download
// endpoint's request.

namespace {

void removeIfPresent(const std::string& path) {
  const std::wstring wide = util::stringToWString(path);
  if (util::FileHelper::findFile(wide)) util::FileHelper::removeFile(wide);
}

}  // namespace

void VelvoMusicWrapperImpl::downloadContinuation(std::int64_t id,
                                                 const DownloadCompleteCallback& onComplete,
                                                 const DownloadProgressCallback& onProgress,
                                                 const std::string& format,
                                                 const std::shared_ptr<MusicModel>& model) {
  if (!onComplete || !model) return;
  const int code = model->code;
  const bool success = model->success;
  if (code == velvomusic::codes::kNotSent) {
    onComplete(id, success, code, std::string());
    return;
  }
  const auto* answer = dynamic_cast<const MusicDownloadModel*>(model.get());
  if (answer != nullptr && !answer->downloadUrl.empty()) {
    downloadToCache(id, answer->downloadUrl, format, onProgress, onComplete);
    return;
  }
  onComplete(id, success, code, std::string());
}

void VelvoMusicWrapperImpl::downloadToCache(std::int64_t id, const std::string& url,
                                            const std::string& format,
                                            DownloadProgressCallback onProgress,
                                            DownloadCompleteCallback onComplete) {
  const std::string cachePath = cacheFilePath(id, format);
  const velvo_cache::CachePathLock onlyDownloadOfThisPath(cachePath);
  if (!onlyDownloadOfThisPath.held()) {
    // No lock file beside the cache file: the folder is missing or not
    // writable, and the temporary file could not be made either.
    if (onComplete) onComplete(id, false, velvomusic::codes::kTemporaryFileFailed, cachePath);
    return;
  }
  removeIfPresent(cachePath);
  auto request = std::make_shared<HttpUtils::FileRequest>(id, url, cachePath);
  request->onProgress = std::move(onProgress);
  // A complete download may push the cache over its limit: older tracks
  // make room before the host hears of it.
  request->onComplete = [onComplete = std::move(onComplete)](std::int64_t doneId, bool success, int code,
                                                             const std::string& path) {
    if (success) velvo_cache::evictToLimit(path);
    if (onComplete) onComplete(doneId, success, code, path);
  };
  request->perform();
}
