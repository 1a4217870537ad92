// play: plays a cached track, or one while it downloads (--stream), with a
// status line of position and length (and, streaming, the time buffered
// ahead) four times a second.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>

#include <velvomusic/api/ResultCodes.h>
#include <velvomusic/platform/PlaybackNotification.h>

#include "Commands.h"
#include "ExitCode.h"
#include "HostEnvironment.h"
#include "KeyInput.h"
#include "PcmPuller.h"
#include "ResultMeaning.h"

namespace velvo_cli {
namespace {

// What the library's threads tell the main thread while a track plays: the
// ticks (timer thread), the end of the track (notification thread), and
// for a stream the player's states and the download's progress and end
// (library threads). One mutex guards the fields; the main thread waits on
// `changed`.
struct PlaybackEvents {
  std::mutex guard;
  std::condition_variable changed;
  int ticks = 0;
  bool ended = false;
  unsigned endStatus = 0;
  // A stream's.
  bool buffering = false;      // the track waits for bytes
  bool failed = false;         // the player reported Failed
  std::string failure;         // with these words
  int percent = 0;             // downloaded
  bool downloadEnded = false;  // the download reported
  bool downloadSucceeded = false;
  int downloadCode = 0;
  std::string downloadPath;
};

// How long a stream stopped before its download ended may take to report.
constexpr std::chrono::seconds kDownloadGrace{10};

// Tenths of a second, with no minutes: 61500 gives "61.5 s".
std::string seconds(int milliseconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", milliseconds / 1000.0);
  return text;
}

}  // namespace

int runPlay(Session& session, std::int64_t id, const std::string& givenFormat,
            const PlayOptions& options) {
  const int limitSeconds = options.seconds;
  if (options.stream && givenFormat.empty()) {
    bool cached = false;
    session.wrapper();  // the cache is the one of the wrapper's work directory
    for (const CachedMusic& track : VelvoMusicWrapper::cachedMusic()) cached = cached || track.id == id;
    if (!cached) {
      return session.fail("play", "track " + std::to_string(id) + " is not cached: --stream needs --format");
    }
  }
  const std::optional<std::string> chosen = formatFor(session, "play", id, givenFormat);
  if (!chosen) return kExitFailed;
  const std::string& format = *chosen;
  VelvoMusicWrapper& music = session.wrapper();
  // A cached track just plays, also with --stream.
  const bool cachedBefore = !music.localMusicPath(id, format).empty();
  if (!options.stream && !cachedBefore) {
    return session.fail("play", PlayResult::NotCached,
                        "track " + std::to_string(id) + " is not cached as " + format +
                            ": run `velvo-music download " + std::to_string(id) + " --format " +
                            format + "` first");
  }

  auto events = std::make_shared<PlaybackEvents>();
  HWND window = nullptr;
#if !defined(_WIN32)
  VelvoWindow endNotice;
  endNotice.onPlaybackEnd = [events](HWND, PlaybackNotifyStatus status) {
    {
      std::lock_guard<std::mutex> lock(events->guard);
      events->ended = true;
      events->endStatus = static_cast<unsigned>(status);
    }
    events->changed.notify_all();
  };
  window = &endNotice;
#endif
  const bool pcm = options.output != "local";
  if (!pcm && !options.pcmFile.empty()) {
    return session.fail("play", "--pcm-file needs --output publish or both");
  }
  music.setMusicOutput(options.output == "publish" ? MusicOutput::Publish
                       : options.output == "both"  ? MusicOutput::Both
                                                   : MusicOutput::Local);
  const PcmFormat pcmFormat;
  music.setPcmFormat(pcmFormat);
  PcmPuller puller;
  catchInterrupts();
  music.setMusicVolume(options.volume);
  music.setMusicLoop(options.loop);
  // A status line four times a second.
  music.setTickInterval(250);
  auto onTick = [events](std::int64_t) {
    {
      std::lock_guard<std::mutex> lock(events->guard);
      ++events->ticks;
    }
    events->changed.notify_all();
    return false;
  };
  if (options.stream) {
    // The player's states say when the track waits for bytes, and how a
    // stream ends (Windows has no window of ours for the end).
    music.setPlaybackStateCallback([events](PlaybackState state, const std::string& error) {
      {
        std::lock_guard<std::mutex> lock(events->guard);
        events->buffering = state == PlaybackState::Buffering;
        if (state == PlaybackState::Completed) events->ended = true;
        if (state == PlaybackState::Failed) {
          events->failed = true;
          events->failure = error;
        }
      }
      events->changed.notify_all();
    });
    music.streamMusic(
        options.userPin, id, options.pinType, format, options.ip,
        [events](std::int64_t, int percent) {
          std::lock_guard<std::mutex> lock(events->guard);
          events->percent = percent;
        },
        [events](std::int64_t, bool success, int code, const std::string& path) {
          {
            std::lock_guard<std::mutex> lock(events->guard);
            events->downloadEnded = true;
            events->downloadSucceeded = success;
            events->downloadCode = code;
            events->downloadPath = path;
          }
          events->changed.notify_all();
        },
        onTick, window);
  } else {
    const PlayResult result = music.playMusic(id, format, onTick, window);
    if (result != PlayResult::Started) {
      return session.fail("play", result, "the playback device refused the track");
    }
  }
  if (options.fromSeconds > 0) music.seekMusic(static_cast<int>(options.fromSeconds * 1000));
  if (pcm) {
    std::string error;
    if (!puller.start(music, pcmFormat, options.pcmFile, error)) {
      music.stopMusic();
      return session.fail("play", error);
    }
  }
  KeyInput keys;
  int volume = options.volume;
  bool paused = false;
  bool quit = false;

  const auto started = std::chrono::steady_clock::now();
  const auto limit = std::chrono::seconds(limitSeconds);
  int shownTicks = 0;
  bool ended = false;
  unsigned endStatus = 0;
  bool interrupted = false;
  while (true) {
    int ticks = 0;
    bool buffering = false;
    bool streamFailed = false;
    bool downloading = false;
    int percent = 0;
    {
      std::unique_lock<std::mutex> lock(events->guard);
      // Short waits, so that Ctrl-C and the time limit are seen at once.
      events->changed.wait_for(lock, std::chrono::milliseconds(100));
      ticks = events->ticks;
      ended = events->ended;
      endStatus = events->endStatus;
      buffering = events->buffering;
      // A download that failed ends the stream, whether or not it had
      // begun to play.
      streamFailed = events->failed || (events->downloadEnded && !events->downloadSucceeded);
      downloading = options.stream && !events->downloadEnded;
      percent = events->percent;
    }
    if (ended || streamFailed) break;
    if (interruptRequested()) {
      interrupted = true;
      break;
    }
    if (limitSeconds > 0 && std::chrono::steady_clock::now() - started >= limit) break;
    bool changed = false;
    for (Key key = keys.next(); key != Key::None; key = keys.next()) {
      changed = true;
      if (key == Key::Quit) quit = true;
      if (key == Key::PauseResume) {
        paused = paused ? !music.resumeMusic() : music.pauseMusic();
      }
      if (key == Key::Back || key == Key::Forward) {
        music.seekMusic(music.musicPosition() + (key == Key::Back ? -5000 : 5000));
      }
      if (key == Key::Louder || key == Key::Softer) {
        volume = key == Key::Louder ? (volume + 10 > 100 ? 100 : volume + 10)
                                    : (volume - 10 < 0 ? 0 : volume - 10);
        music.setMusicVolume(volume);
      }
    }
    if (ticks != shownTicks || changed) {
      shownTicks = ticks;
      if (!session.json()) {
        std::string stream;
        if (options.stream) {
          stream = ", " + seconds(music.musicBufferedMs()) + " buffered";
          if (downloading) stream += ", " + std::to_string(percent) + "% downloaded";
          if (buffering) stream += ", buffering";
        }
        std::printf("playing %lld: %s of %s%s, volume %d%%%s%s\n", static_cast<long long>(id),
                    seconds(music.musicPosition()).c_str(), seconds(music.musicLength()).c_str(),
                    stream.c_str(), volume, paused ? ", paused" : "", options.loop ? ", looping" : "");
        std::fflush(stdout);
      }
    }
    if (quit) break;
  }

  const int position = music.musicPosition();
  const int length = music.musicLength();
  music.stopMusic();
  if (pcm && !puller.finish()) {
    return session.fail("play", "the PCM file could not be written whole");
  }
  if (options.stream) {
    // Stopping a stream ends its download too: its report is awaited, so
    // that no file of it is left behind.
    std::unique_lock<std::mutex> lock(events->guard);
    if (!cachedBefore) {
      events->changed.wait_for(lock, kDownloadGrace, [&events] { return events->downloadEnded; });
    }
    const bool stoppedByUs = events->downloadCode == velvomusic::codes::kCancelled && !events->failed;
    if (events->downloadEnded && !events->downloadSucceeded && !stoppedByUs) {
      const int code = events->downloadCode;
      const bool tried = !events->downloadPath.empty();
      lock.unlock();
      return session.fail("play", code, downloadCodeMeaning(code, tried, VelvoMusicWrapper::gatewayInfo().baseUrl));
    }
    if (events->failed) {
      const std::string failure = events->failure;
      lock.unlock();
      return session.fail("play", PlayResult::Failed, failure);
    }
  }
#if !defined(_WIN32)
  const bool failedWhilePlaying =
      ended && endStatus == static_cast<unsigned>(PlaybackNotifyStatus::Failure);
#else
  // Windows delivers the end to a window of the host; this host has none.
  const bool failedWhilePlaying = false;
  (void)endStatus;
#endif
  if (failedWhilePlaying) {
    return session.fail("play", PlayResult::Failed,
                        "the playback device reported an error while playing");
  }
  const char* how = ended ? "played to the end" : interrupted ? "interrupted" : "stopped";
  if (session.json()) {
    Json::Value document(Json::objectValue);
    document["id"] = static_cast<Json::Int64>(id);
    document["format"] = format;
    document["outcome"] = how;
    document["positionMs"] = ended ? length : position;
    document["lengthMs"] = length;
    if (pcm) document["pcmFrames"] = static_cast<Json::Int64>(puller.frames());
    if (options.stream) {
      std::lock_guard<std::mutex> lock(events->guard);
      document["alreadyCached"] = cachedBefore;
      document["downloaded"] = events->downloadSucceeded;
    }
    session.printJson(document);
  } else {
    std::printf("%s %lld at %s of %s\n", how, static_cast<long long>(id),
                seconds(ended ? length : position).c_str(), seconds(length).c_str());
  }
  return kExitOk;
}

}  // namespace velvo_cli
