#pragma once

#include <cstdint>
#include <string>

#include "../platform/WindowHandle.h"
#include "GatewayInfo.h"
#include "MusicCallbacks.h"
#include "MusicSearchParams.h"
#include "PlayResult.h"
#include "VelvoExport.h"

// The music service of a live room, as the host sees it.
//
// Use: setWorkDirectory, then Create, then the operations, then Destroy.
// The operations must be called from one thread at a time. Service
// operations (1 to 4) return at once and answer later through the given
// callable on a worker thread; playback operations answer with their result.
// Standard library types cross this interface, so host and library share
// one build of the standard library.
//
// The order of the virtual operations is binary interface: never reorder.
class VELVO_API VelvoMusicWrapper {
 public:
  VelvoMusicWrapper() = default;
  VelvoMusicWrapper(const VelvoMusicWrapper&) {}
  VelvoMusicWrapper& operator=(const VelvoMusicWrapper&) { return *this; }
  virtual ~VelvoMusicWrapper();

  virtual void searchMusic(const MusicSearchParams& params, MusicListCallback callback) = 0;
  virtual void searchInspire(int page, int perpage, const std::string& phrase, const std::string& ip,
                             InspireListCallback callback) = 0;
  virtual void viewInspire(int page, int perpage, std::int64_t inspireId,
                           MusicListCallback callback) = 0;
  virtual void downloadMusic(const std::string& userPin, std::int64_t resourceId, int pinType,
                             const std::string& format, const std::string& ip,
                             DownloadProgressCallback onProgress,
                             DownloadCompleteCallback onComplete) = 0;
  virtual PlayResult playMusic(std::int64_t id, const std::string& format,
                               PlaybackTickCallback onTick, HWND window) = 0;
  virtual PlayResult playMusic(std::int64_t id, const std::string& format, HWND window) = 0;
  virtual bool pauseMusic() = 0;
  virtual bool resumeMusic() = 0;
  virtual bool stopMusic() = 0;
  virtual int musicLength() = 0;
  virtual int musicPosition() = 0;
  virtual std::string localMusicPath(std::int64_t id, const std::string& format) = 0;
  virtual bool closeMusic() = 0;

  // Creates a wrapper; never null. Exceptions of construction reach the caller.
  static VelvoMusicWrapper* Create();
  // Deletes a wrapper made by Create; null is ignored.
  static void Destroy(VelvoMusicWrapper* wrapper);
  // Stores `directory` with the music subdirectory appended; empty is ignored.
  // Read by Create only. Not synchronised with workDirectory or Create.
  static void setWorkDirectory(const std::string& directory);
  // The stored music directory; empty until a non-empty directory is set.
  static const std::string& workDirectory();
  // The gateway settings this process signs its calls with, without the
  // secret: each VELVO_* variable over the JSON file named by
  // VELVO_GATEWAY_CONFIG, read once on first use. Safe from any thread.
  static GatewayInfo gatewayInfo();
};
