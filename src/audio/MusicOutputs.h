#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include <velvomusic/audio/PcmOutput.h>
#include <velvomusic/platform/WindowHandle.h>

#include "audio/PcmPlaybackDevice.h"
#include "audio/PcmPusher.h"

namespace velvo_audio {

// Where one wrapper's music goes. It stands where the player sends its
// playback commands: each track opened while the output is Local goes to
// the system's playback device as before (every command passed on
// unchanged); one opened while it is Publish or Both goes to a
// PcmPlaybackDevice, which answers the same commands, so pause, resume,
// seek, loop, volume, length, position and the end reports work alike in
// every mode. The output, format and callable hold from the next open on.
//
// Thread safety: send runs on the player's command thread; the setters on
// the host's calling thread; read on any one thread at a time (the host's
// audio thread): it only tries the lock that guards the open stream,
// which the others hold for a pointer swap or one read, so it never waits.
class MusicOutputs {
 public:
  MusicOutputs();
  MusicOutputs(const MusicOutputs&) = delete;
  MusicOutputs& operator=(const MusicOutputs&) = delete;
  // Closes an open PCM track (its pending end is reported aborted) and
  // stops the chunk thread.
  ~MusicOutputs();

  void setOutput(MusicOutput output);
  MusicOutput output() const { return chosen.load(); }
  // False, changing nothing, outside 8000-48000 Hz or 1-2 channels.
  bool setFormat(const PcmFormat& format);
  PcmFormat format() const;
  // False, changing nothing, outside 0 to 100.
  bool setPublishVolume(int percent);
  int publishVolume() const { return volume.load(); }
  // The host's PCM callable (empty: none, the host pulls instead); takes
  // effect at once for the open track.
  void setCallback(PcmCallback callback);
  // The id the next opened track plays under, for the callable.
  void setTrackId(std::int64_t id) { trackId.store(id); }

  // The next open of `path` (UTF-8) plays the download `arriving` as its
  // bytes arrive, in every output: with our own sound in Local and Both
  // (in Local the host gets no PCM), without in Publish. Null: none. Any
  // thread.
  void streamNext(const std::string& path, std::shared_ptr<velvo_platform::ArrivingFile> arriving);

  // The player's command sender (see PlaybackCommandSender).
  std::uint32_t send(const std::wstring& command, wchar_t* reply, unsigned int replyLength, HWND window);

  // Copies up to `frames` frames of the open PCM track into `out`; see
  // VelvoMusicWrapper::readMusicPcm. Never blocks, locks or allocates.
  int read(std::int16_t* out, int frames, std::int64_t* positionMs);

 private:
  std::uint32_t openTrack(const std::string& path, std::shared_ptr<velvo_platform::ArrivingFile> arriving);
  // The download the next open of `path` plays, taken; null when none.
  std::shared_ptr<velvo_platform::ArrivingFile> takeStream(const std::string& path);
  void closeTrack();
  std::uint32_t pcmCommand(const std::wstring& verb, const std::wstring* words, std::size_t count,
                           wchar_t* reply, unsigned int replyLength, HWND window);
  // Takes from the open stream; `streamLock` must be held.
  int takeLocked(std::int16_t* out, int frames, std::int64_t* positionMs);
  // Starts or stops the chunk thread for the open stream and the callable.
  void restartPusher();

  std::atomic<MusicOutput> chosen{MusicOutput::Local};
  std::atomic<int> volume{100};
  std::atomic<std::int64_t> trackId{0};
  // Whether a callable is set: then read takes nothing.
  std::atomic<bool> pushing{false};

  // Guards `pcmFormat` and `callback`; the host's thread and the command thread.
  mutable std::mutex settingsLock;
  PcmFormat pcmFormat;
  PcmCallback callback;
  std::string streamPath;
  std::shared_ptr<velvo_platform::ArrivingFile> streamFile;

  // The command thread's own.
  std::unique_ptr<PcmPlaybackDevice> device;
  bool localOpen = false;

  // Guards the open track's stream and id: held by whoever takes frames
  // (only tried by read) and for their swap, never longer.
  std::mutex streamLock;
  std::shared_ptr<PcmStream> openStream;
  std::int64_t openTrackId = 0;

  // Guards `pusher` (the command thread and the host's).
  std::mutex pusherLock;
  PcmPusher pusher;
};

}  // namespace velvo_audio
