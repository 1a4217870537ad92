#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <velvomusic/api/VelvoMusicWrapper.h>

#include "api/DownloadRegistry.h"

namespace velvo_audio {
class MusicOutputs;
}
namespace velvo_platform {
class ArrivingFile;
}
class MusicHandler;
class MusicModel;
class MusicPlayer;

// The one implementation of VelvoMusicWrapper. It owns the service client
// and the player, and names cache files by the shared cache path rule.
// All operations run on the host's calling thread, one at a time; service
// answers run on the requests' worker threads, which hold copies of all
// they need and may outlive the wrapper.
class VelvoMusicWrapperImpl : public VelvoMusicWrapper {
 public:
  // Creates the service client and the player, takes the current work
  // directory as the music directory and asks for that directory to be
  // created; the outcome of the creation is not examined.
  VelvoMusicWrapperImpl();
  VelvoMusicWrapperImpl(const VelvoMusicWrapperImpl&) = delete;
  VelvoMusicWrapperImpl& operator=(const VelvoMusicWrapperImpl&) = delete;
  // Releases the service client, then the player. Requests in flight run
  // on; a track that plays goes on (the player sends no command).
  ~VelvoMusicWrapperImpl() override;

  void searchMusic(const MusicSearchParams& params, MusicListCallback callback) override;
  void searchInspire(int page, int perpage, const std::string& phrase, const std::string& ip,
                     InspireListCallback callback) override;
  void viewInspire(int page, int perpage, std::int64_t inspireId,
                   MusicListCallback callback) override;
  void downloadMusic(const std::string& userPin, std::int64_t resourceId, int pinType,
                     const std::string& format, const std::string& ip,
                     DownloadProgressCallback onProgress,
                     DownloadCompleteCallback onComplete) override;
  PlayResult playMusic(std::int64_t id, const std::string& format, PlaybackTickCallback onTick,
                       HWND window) override;
  PlayResult playMusic(std::int64_t id, const std::string& format, HWND window) override;
  bool pauseMusic() override;
  bool resumeMusic() override;
  bool stopMusic() override;
  int musicLength() override;
  int musicPosition() override;
  // The cache path of the track when that file exists, else empty text.
  std::string localMusicPath(std::int64_t id, const std::string& format) override;
  bool closeMusic() override;

  // Ends the downloads of `id` this wrapper started; see VelvoMusicWrapper.
  // The streamed track of `id` stops with them.
  bool cancelDownloads(std::int64_t id);

  // See VelvoMusicWrapper::streamMusic and musicBufferedMs.
  void streamMusic(const std::string& userPin, std::int64_t resourceId, int pinType,
                   const std::string& format, const std::string& ip, DownloadProgressCallback onProgress,
                   DownloadCompleteCallback onComplete, PlaybackTickCallback onTick, HWND window);
  int musicBufferedMs();

  // The player, for the playback controls beside the virtual operations
  // (VelvoMusicWrapperPlayback.cpp); host's calling thread.
  MusicPlayer& musicPlayer() const { return *player; }
  // Where the music goes and the PCM the host takes; any thread.
  velvo_audio::MusicOutputs& musicOutputs() const { return *outputs; }

  // The cache file of a track under the process-wide music directory.
  static std::string cacheFilePath(std::int64_t id, const std::string& format);

 private:
  // What follows the download endpoint's answer, for a download with an
  // onComplete: the placeholder of an unsent request (code -10) and an
  // answer without a download address are reported at once with an empty
  // path; an address is fetched into the cache whatever the answer's code.
  // A cancelled download fetches nothing. Reports through the ticket.
  static void downloadContinuation(const std::shared_ptr<velvo_api::DownloadTicket>& ticket,
                                   const std::string& format,
                                   const std::shared_ptr<MusicModel>& model);

  // Fetches `url` into the cache file of (ticket's id, format), replacing an
  // earlier copy and a stale temporary file, and reports through the
  // ticket; returns when every report is made. Downloads of one cache path
  // wait for each other, in this process and in others (CachePathLock);
  // when that lock cannot be had (no lock file can be made in the music
  // directory) the download fails at once as one whose temporary file
  // cannot be opened. The guard of the path is let go before the outcome is
  // reported, and progress reaches the host through a relay, so no host
  // callable runs under it. A success applies the cache limit before it is
  // reported. Runs on the request's worker thread and touches no wrapper,
  // so it may run after the wrapper is gone.
  static void downloadToCache(velvo_api::DownloadTicket& ticket, const std::string& url,
                              const std::string& format);

  // downloadMusic's work; with `arriving`, the download also tells that
  // file what it writes (a ticket is made even without onComplete).
  // Returns the ticket, null when none was made.
  std::shared_ptr<velvo_api::DownloadTicket> startDownload(
      const std::string& userPin, std::int64_t resourceId, int pinType, const std::string& format,
      const std::string& ip, DownloadProgressCallback onProgress, DownloadCompleteCallback onComplete,
      std::shared_ptr<velvo_platform::ArrivingFile> arriving);

  // stopMusic's work on the player alone; forgets the stream, whose
  // download goes on.
  bool stopPlayback();

  // Shared with the view-inspiration threads, which may outlive the wrapper.
  std::shared_ptr<MusicHandler> handler;
  // Before the player, whose commands it takes; shared with its sender.
  std::shared_ptr<velvo_audio::MusicOutputs> outputs;
  std::unique_ptr<MusicPlayer> player;
  // The downloads started here, for cancelDownloads; host's thread only.
  velvo_api::DownloadRegistry downloads;
  // The download of the track that streams (until another track plays),
  // which stopMusic and cancelDownload end with it; host's thread only.
  std::weak_ptr<velvo_api::DownloadTicket> streamTicket;
  std::int64_t streamedId = 0;
};
