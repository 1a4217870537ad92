#include <memory>
#include <utility>

#include <velvomusic/api/ResultCodes.h>
#include <velvomusic/host/FileHelper.h>
#include <velvomusic/host/StringConvert.h>

#include "api/VelvoMusicWrapperImpl.h"
#include "audio/MusicOutputs.h"
#include "base/CacheSuffixes.h"
#include "cache/CachePath.h"
#include "cache/PlayingTrack.h"
#include "platform/ArrivingFile.h"
#include "platform/WorkerPool.h"
#include "player/MusicPlayer.h"

// Playing a track while it downloads: the download of downloadMusic, and a
// play of the temporary file it writes, read as its bytes arrive. Host's
// calling thread.

void VelvoMusicWrapperImpl::streamMusic(const std::string& userPin, std::int64_t resourceId, int pinType,
                                        const std::string& format, const std::string& ip,
                                        DownloadProgressCallback onProgress, DownloadCompleteCallback onComplete,
                                        PlaybackTickCallback onTick, HWND window) {
  if (!handler) return;
  if (!velvo_cache::isPlainFormat(format) || velvo_cache::musicDirectory().empty()) {
    // Refused as downloadMusic refuses it, and reported so; nothing plays.
    startDownload(userPin, resourceId, pinType, format, ip, std::move(onProgress), std::move(onComplete),
                  nullptr);
    return;
  }
  const std::string path = cacheFilePath(resourceId, format);
  if (util::FileHelper::findFile(util::stringToWString(path))) {
    // Nothing to fetch: the cached track plays, and the host hears of its
    // file as after a download, on a library thread.
    playMusic(resourceId, format, std::move(onTick), window);
    if (onProgress || onComplete) {
      velvo_platform::runOnWorker([resourceId, path, progress = std::move(onProgress),
                                   complete = std::move(onComplete)] {
        try {
          if (progress) progress(resourceId, 100);
        } catch (...) {
        }
        try {
          if (complete) complete(resourceId, true, velvomusic::codes::kDownloaded, path);
        } catch (...) {
        }
      });
    }
    return;
  }
  auto arriving = std::make_shared<velvo_platform::ArrivingFile>(
      util::stringToWString(path + velvo::base::kTemporarySuffix));
  const bool wasOpen = player->state() != PlayerState::Idle;
  outputs->setTrackId(resourceId);
  outputs->streamNext(path, arriving);
  const PlayResult result = player->play(resourceId, path, std::move(onTick), window, arriving);
  outputs->streamNext(std::string(), nullptr);
  if (result == PlayResult::Started) {
    // Kept from the cache's upkeep while it plays, as a played track is.
    velvo_cache::setPlayingTrack(path);
  } else if (wasOpen) {
    velvo_cache::clearPlayingTrack();
  }
  // The player waits for the download's first bytes; a failed play leaves
  // the download alone.
  const std::shared_ptr<velvo_api::DownloadTicket> ticket =
      startDownload(userPin, resourceId, pinType, format, ip, std::move(onProgress), std::move(onComplete),
                    arriving);
  if (result == PlayResult::Started) {
    streamTicket = ticket;
    streamedId = resourceId;
  } else {
    streamTicket.reset();
    streamedId = 0;
  }
}

int VelvoMusicWrapperImpl::musicBufferedMs() { return player->bufferedMs(); }

void VelvoMusicWrapper::streamMusic(const std::string& userPin, std::int64_t resourceId, int pinType,
                                    const std::string& format, const std::string& ip,
                                    DownloadProgressCallback onProgress, DownloadCompleteCallback onComplete,
                                    PlaybackTickCallback onTick, HWND window) {
  // Every wrapper a host holds comes from Create.
  if (auto* impl = dynamic_cast<VelvoMusicWrapperImpl*>(this)) {
    impl->streamMusic(userPin, resourceId, pinType, format, ip, std::move(onProgress), std::move(onComplete),
                      std::move(onTick), window);
  }
}

int VelvoMusicWrapper::musicBufferedMs() {
  auto* impl = dynamic_cast<VelvoMusicWrapperImpl*>(this);
  return impl != nullptr ? impl->musicBufferedMs() : 0;
}
