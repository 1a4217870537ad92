// Time to first sound of a track that is not in the cache yet: played once
// it is downloaded whole (downloadMusic, then playMusic) against played
// while it downloads (streamMusic), through the wrapper in Publish mode,
// the first sound being the first readMusicPcm that returns frames.
// scripts/bench-stream.sh makes the MP3 and starts the latency proxy.
//
//   velvo_bench_stream --mp3 FILE --port P --public-port Q --rtt-ms N
//                      --rate-kbit K --runs R --work DIR
//                      [--what first-sound|slow|ends] [--track-ms MS]
//
// The program serves, on 127.0.0.1:P, a minimal gateway and a file host
// in one cpp-httplib server:
//   POST /music/api/resMusic/download   signed as the library signs (the
//       sandbox's check), answered with the address
//       http://127.0.0.1:Q/media/<id>.mp3 (Q: the latency proxy in front);
//   GET /media/<id>.mp3   the MP3, paced to K kbit/s from the first byte of
//       each answer, with a length, an ETag, a Last-Modified and byte
//       ranges (suffix ranges too).
// The gateway is configured at http://127.0.0.1:Q, so the gateway call and
// every file request pay the proxy's round trips.
//
// first-sound: R rounds, each timing both ways in turn (the order rotates),
//   each with an empty cache: from the call to the first frames; from the
//   first byte of the file the server sent (plus the half round trip the
//   proxy adds before the client has it) to the first frames.
// slow: one stream at K kbit/s, pulled at real-time pace (10 ms pulls)
//   until the track ends: the false ends (the end before the download was
//   whole, or with audio missing), the Buffering reports, and the cache
//   file against the served file.
// ends: three streams at K kbit/s pulled at real-time pace: one whose
//   first answer breaks off halfway (resumed by a range), one that breaks
//   off halfway with no validator and no ranges (failed), one the host
//   cancels after 2 s of audio: the states heard, the audio pulled, the
//   download's outcome and what the cache holds.
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <velvomusic/api/VelvoMusicWrapper.h>

#include "SignatureCheck.h"
#include "gateway/GatewaySettings.h"

namespace {

using Clock = std::chrono::steady_clock;

const char kAccessKeyId[] = "0123456789ABCDEF0123456789ABCDEF";
const char kSecret[] = "FEDCBA9876543210FEDCBA9876543210";
const char kService[] = "velvomusic01";
const char kRegion[] = "cn-north-1";
const char kEtag[] = "\"velvo-bench-stream-1\"";
// Tracks the file host serves with a fault (see BenchServer).
constexpr long long kDroppedId = 600;
constexpr long long kRefusedId = 601;
const char kLastModified[] = "Mon, 01 Jan 2024 00:00:00 GMT";

double millisecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string option(int argc, char** argv, const char* name, const char* fallback) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
  }
  return fallback;
}

struct Summary {
  double median = 0, low = 0, high = 0;
};

Summary summarize(std::vector<double> values) {
  Summary s;
  if (values.empty()) return s;
  std::sort(values.begin(), values.end());
  s.median = values[values.size() / 2];
  s.low = values.front();
  s.high = values.back();
  return s;
}

// The gateway and the paced file host.
class BenchServer {
 public:
  BenchServer(std::string file, double bytesPerSecond, int publicPort)
      : file(std::move(file)),
        bytesPerSecond(bytesPerSecond),
        publicPort(publicPort),
        signatures(keys(), std::chrono::seconds(900)) {
    http.set_tcp_nodelay(true);
    http.new_task_queue = [] { return new httplib::ThreadPool(16); };
    http.Post("/music/api/resMusic/download", [this](const httplib::Request& request, httplib::Response& response) {
      const velvo_gateway::CheckResult checked = signatures.check(request, std::chrono::system_clock::now());
      if (!checked.accepted) {
        response.status = 401;
        response.set_content(R"({"error":{"code":401,"message":"unsigned","status":"UNAUTHENTICATED"}})",
                             "application/json");
        return;
      }
      std::string id = "1";
      const auto at = request.body.find("\"resourceId\"");
      if (at != std::string::npos) {
        const auto first = request.body.find_first_of("0123456789", at);
        const auto last = request.body.find_first_not_of("0123456789", first);
        if (first != std::string::npos) id = request.body.substr(first, last - first);
      }
      response.set_content(R"({"code":200,"message":"success","data":{"downloadId":1,"downloadUrl":"http://127.0.0.1:)" +
                               std::to_string(this->publicPort) + "/media/" + id + R"(.mp3"}})",
                           "application/json;charset=utf-8");
    });
    http.Get(R"(/media/(\d+)\.mp3)", [this](const httplib::Request& request, httplib::Response& response) {
      const long long id = std::atoll(request.matches[1].str().c_str());
      // Track kRefusedId names no validator and no ranges, and its answers
      // break off halfway through the file; so does the first answer of
      // kDroppedId that reaches that point (whatever range it was asked
      // for: the end may have been asked for first).
      if (id != kRefusedId) {
        response.set_header("ETag", kEtag);
        response.set_header("Last-Modified", kLastModified);
        response.set_header("Accept-Ranges", "bytes");
      }
      const bool cut = id == kRefusedId || id == kDroppedId;
      // No ranges: cpp-httplib would answer the Range header by itself.
      if (id == kRefusedId) const_cast<httplib::Request&>(request).ranges.clear();
      const std::size_t half = this->file.size() / 2;
      ++requests;
      // Paced from the first byte of this answer; cpp-httplib gives the
      // offsets of a range.
      auto begun = std::make_shared<Clock::time_point>();
      auto start = std::make_shared<std::size_t>(0);  // the answer's first byte
      auto sent = std::make_shared<std::size_t>(0);
      const std::size_t slice =
          std::max<std::size_t>(64, static_cast<std::size_t>(this->bytesPerSecond / 200));  // 5 ms worth
      response.set_content_provider(
          this->file.size(), "audio/mpeg",
          [this, id, begun, sent, start, slice, cut, half](std::size_t offset, std::size_t length,
                                                           httplib::DataSink& sink) {
            if (*sent == 0) {
              *begun = Clock::now();
              *start = offset;
              noteFirstByte(*begun);
            }
            // Only an answer that runs through the middle breaks off there.
            const bool crosses = cut && *start < half;
            if (crosses && offset >= half && (id == kRefusedId || !dropped.exchange(true))) {
              return false;  // the connection drops
            }
            const std::size_t count = std::min({slice, length, crosses && offset < half ? half - offset : length});
            if (!sink.write(this->file.data() + offset, count)) return false;
            *sent += count;
            std::this_thread::sleep_until(*begun + std::chrono::duration_cast<Clock::duration>(
                                                       std::chrono::duration<double>(*sent / this->bytesPerSecond)));
            return true;
          });
    });
  }

  static nimbo_signer::GatewaySettings keys() {
    nimbo_signer::GatewaySettings settings;
    settings.region = kRegion;
    settings.serviceName = kService;
    settings.accessKeyId = kAccessKeyId;
    settings.secretAccessKey = kSecret;
    return settings;
  }

  bool start(int port) {
    if (!http.bind_to_port("127.0.0.1", port)) return false;
    listener = std::thread([this] { http.listen_after_bind(); });
    while (!http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
  }
  void stop() {
    http.stop();
    if (listener.joinable()) listener.join();
  }

  // Forgets the first byte of the last run.
  void reset() {
    std::lock_guard<std::mutex> lock(mutex);
    firstByte.reset();
    requests = 0;
    dropped = false;
  }
  // When the first byte of the file went out in this run (any answer).
  bool firstByteSent(Clock::time_point& at) const {
    std::lock_guard<std::mutex> lock(mutex);
    if (!firstByte) return false;
    at = *firstByte;
    return true;
  }
  int fileRequests() const { return requests; }

 private:
  void noteFirstByte(Clock::time_point at) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!firstByte) firstByte = std::make_unique<Clock::time_point>(at);
  }

  const std::string file;
  const double bytesPerSecond;
  const int publicPort;
  velvo_gateway::SignatureCheck signatures;
  httplib::Server http;
  std::thread listener;
  mutable std::mutex mutex;
  std::unique_ptr<Clock::time_point> firstByte;
  std::atomic<int> requests{0};
  std::atomic<bool> dropped{false};  // kDroppedId broke off once in this run
};

// What one run heard.
struct Run {
  bool ok = false;
  std::string failure;
  double callToSound = 0;       // ms from the call to the first frames
  double firstByteToSound = 0;  // ms from the first byte's arrival to the first frames
  double callToComplete = 0;    // ms from the call to the download's report
};

// The download's report, waited for on the bench's thread.
struct Completion {
  std::mutex mutex;
  std::condition_variable changed;
  bool done = false;
  bool success = false;
  int code = 0;
  Clock::time_point at;

  DownloadCompleteCallback callable() {
    return [this](std::int64_t, bool ok, int result, const std::string&) {
      std::lock_guard<std::mutex> lock(mutex);
      done = true;
      success = ok;
      code = result;
      at = Clock::now();
      changed.notify_all();
    };
  }
  bool wait(std::chrono::seconds limit) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, limit, [this] { return done; });
  }
  bool finished() {
    std::lock_guard<std::mutex> lock(mutex);
    return done;
  }
};

constexpr int kFrames = 480;  // 10 ms at 48 kHz

// Pulls every millisecond until frames come, at most `limit`; the time of
// the first frames.
bool firstFrames(VelvoMusicWrapper& music, Clock::time_point& at, std::chrono::seconds limit) {
  std::vector<std::int16_t> chunk(2 * kFrames);
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    if (music.readMusicPcm(chunk.data(), kFrames, nullptr) > 0) {
      at = Clock::now();
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

VelvoMusicWrapper* freshWrapper(const std::filesystem::path& work, std::int64_t id) {
  std::error_code error;
  std::filesystem::remove(work / "music" / (std::to_string(id) + ".mp3"), error);
  VelvoMusicWrapper* music = VelvoMusicWrapper::Create();
  music->setMusicOutput(MusicOutput::Publish);
  music->setPcmFormat(PcmFormat{48000, 2});
  music->setMusicLoop(false);
  return music;
}

void settle(Run& run, BenchServer& server, Clock::time_point call, Clock::time_point sound, int rttMs) {
  run.callToSound = millisecondsBetween(call, sound);
  Clock::time_point sent;
  if (server.firstByteSent(sent)) {
    run.firstByteToSound = millisecondsBetween(sent + std::chrono::milliseconds(rttMs / 2), sound);
  }
}

// Downloaded whole first, then played.
Run downloadedFirst(BenchServer& server, const std::filesystem::path& work, std::int64_t id, int rttMs) {
  Run run;
  server.reset();
  VelvoMusicWrapper* music = freshWrapper(work, id);
  Completion completion;
  const auto call = Clock::now();
  music->downloadMusic("bench", id, 1, "mp3", "127.0.0.1", nullptr, completion.callable());
  if (!completion.wait(std::chrono::seconds(600)) || !completion.success) {
    run.failure = "the download failed, code " + std::to_string(completion.code);
  } else if (music->playMusic(id, "mp3", nullptr) != PlayResult::Started) {
    run.failure = "the downloaded track does not play";
  } else {
    Clock::time_point sound;
    if (firstFrames(*music, sound, std::chrono::seconds(60))) {
      run.ok = true;
      run.callToComplete = millisecondsBetween(call, completion.at);
      settle(run, server, call, sound, rttMs);
    } else {
      run.failure = "no frames within a minute of the play";
    }
  }
  music->stopMusic();
  VelvoMusicWrapper::Destroy(music);
  VelvoMusicWrapper::waitUntilIdle(10000);
  return run;
}

// The state reports of one run.
struct States {
  std::mutex mutex;
  std::condition_variable changed;
  int buffering = 0;
  bool completed = false;
  bool failed = false;
  std::string failure;

  PlaybackStateCallback callable() {
    return [this](PlaybackState state, const std::string& error) {
      std::lock_guard<std::mutex> lock(mutex);
      if (state == PlaybackState::Buffering) ++buffering;
      if (state == PlaybackState::Completed) completed = true;
      if (state == PlaybackState::Failed) {
        failed = true;
        failure = error;
      }
      changed.notify_all();
    };
  }
  bool ended() {
    std::lock_guard<std::mutex> lock(mutex);
    return completed || failed;
  }
};

// Played while it downloads.
Run streamed(BenchServer& server, const std::filesystem::path& work, std::int64_t id, int rttMs) {
  Run run;
  server.reset();
  VelvoMusicWrapper* music = freshWrapper(work, id);
  Completion completion;
  States states;
  music->setPlaybackStateCallback(states.callable());
  const auto call = Clock::now();
  music->streamMusic("bench", id, 1, "mp3", "127.0.0.1", nullptr, completion.callable(), nullptr, nullptr);
  Clock::time_point sound;
  if (firstFrames(*music, sound, std::chrono::seconds(60))) {
    run.ok = true;
    settle(run, server, call, sound, rttMs);
  } else {
    run.failure = "no frames within a minute of the call" +
                  (states.failed ? ": " + states.failure : std::string());
  }
  music->setPlaybackStateCallback(nullptr);
  music->stopMusic();  // ends the download too
  completion.wait(std::chrono::seconds(60));
  VelvoMusicWrapper::Destroy(music);
  VelvoMusicWrapper::waitUntilIdle(10000);
  return run;
}

void printRow(const char* label, const std::vector<double>& values, const char* goal = "") {
  const Summary s = summarize(values);
  std::printf("  %-46s %9.1f ms  [%.1f-%.1f]  %s\n", label, s.median, s.low, s.high, goal);
}

int firstSound(BenchServer& server, const std::filesystem::path& work, int runs, int rttMs) {
  std::vector<double> downloadedSound, downloadedByte, downloadedComplete, streamedSound, streamedByte;
  std::vector<std::string> failures;
  for (int round = 0; round < runs; ++round) {
    for (int turn = 0; turn < 2; ++turn) {
      const bool stream = (round + turn) % 2 == 0;
      const std::int64_t id = 100 + 2 * round + turn;
      if (stream) {
        const Run run = streamed(server, work, id, rttMs);
        if (!run.ok) {
          failures.push_back("streamed: " + run.failure);
          continue;
        }
        streamedSound.push_back(run.callToSound);
        streamedByte.push_back(run.firstByteToSound);
        continue;
      }
      const Run run = downloadedFirst(server, work, id, rttMs);
      if (!run.ok) {
        failures.push_back("downloaded first: " + run.failure);
        continue;
      }
      downloadedSound.push_back(run.callToSound);
      downloadedByte.push_back(run.firstByteToSound);
      downloadedComplete.push_back(run.callToComplete);
    }
  }
  const double goal = 2.0 * rttMs + 150;
  const Summary byte = summarize(streamedByte);
  char goalText[96];
  std::snprintf(goalText, sizeof goalText, "goal <= %.0f ms (2 round trips + 150): %s", goal,
                !streamedByte.empty() && byte.median <= goal ? "met" : "NOT MET");
  std::printf("time to first sound, %d rounds, medians [min-max]:\n", runs);
  printRow("streamed: call to first PCM", streamedSound);
  printRow("streamed: first byte of the file to first PCM", streamedByte, goalText);
  printRow("downloaded first: call to first PCM", downloadedSound);
  printRow("downloaded first: first byte to first PCM", downloadedByte);
  printRow("downloaded first: call to the download's end", downloadedComplete);
  if (!streamedSound.empty() && !downloadedSound.empty()) {
    std::printf("  streamed first sound is %.1f%% of the downloaded-first one\n",
                100.0 * summarize(streamedSound).median / summarize(downloadedSound).median);
  }
  for (const std::string& failure : failures) std::printf("  FAILED: %s\n", failure.c_str());
  return failures.empty() ? 0 : 1;
}

// One stream at the server's rate, pulled at real-time pace to its end.
int slowStream(BenchServer& server, const std::string& served, const std::filesystem::path& work, int rttMs,
               int trackMs) {
  constexpr std::int64_t kId = 500;
  // The file takes four times as long as it plays: past the default limit
  // of a download (100 s) for any track over 25 s.
  const int limitSeconds = trackMs / 1000 * 8 + 120;
  VelvoMusicWrapper::setDownloadTimeLimit(limitSeconds);
  std::printf("download time limit set to %d s (the default 100 s is too short at this rate)\n", limitSeconds);
  server.reset();
  VelvoMusicWrapper* music = freshWrapper(work, kId);
  Completion completion;
  States states;
  music->setPlaybackStateCallback(states.callable());
  const auto call = Clock::now();
  music->streamMusic("bench", kId, 1, "mp3", "127.0.0.1", nullptr, completion.callable(), nullptr, nullptr);
  std::vector<std::int16_t> chunk(2 * kFrames);
  std::int64_t frames = 0;
  double firstSoundMs = -1;
  int emptyPulls = 0;  // pulls after the first sound that got nothing
  bool endBeforeWhole = false;
  int maxBufferedMs = 0;
  // Bounded only against a hang: the file takes four times the track.
  const auto deadline = call + std::chrono::milliseconds(static_cast<std::int64_t>(trackMs) * 8 + 120000);
  Clock::time_point next = Clock::now();
  while (Clock::now() < deadline) {
    const int got = music->readMusicPcm(chunk.data(), kFrames, nullptr);
    if (got > 0 && firstSoundMs < 0) firstSoundMs = millisecondsBetween(call, Clock::now());
    if (got == 0 && firstSoundMs >= 0) ++emptyPulls;
    frames += got;
    maxBufferedMs = std::max(maxBufferedMs, music->musicBufferedMs());
    if (states.ended()) {
      endBeforeWhole = !completion.finished();
      break;
    }
    next += std::chrono::milliseconds(10);
    std::this_thread::sleep_until(next);
  }
  const bool ended = states.ended();
  completion.wait(std::chrono::seconds(60));
  const double wallMs = millisecondsBetween(call, Clock::now());
  music->setPlaybackStateCallback(nullptr);
  music->stopMusic();
  VelvoMusicWrapper::Destroy(music);
  VelvoMusicWrapper::waitUntilIdle(10000);
  const std::string cached = readAll(work / "music" / (std::to_string(kId) + ".mp3"));
  const double pulledMs = frames / 48.0;
  // Audio missing at the end: more than half a second short of the track
  // (the decoder's own start and end padding are a few milliseconds).
  const bool missing = ended && !states.failed && pulledMs < trackMs - 500;
  const int falseEnds = ended && !states.failed && (endBeforeWhole || missing) ? 1 : 0;
  std::printf("one stream of %d ms of audio (%zu bytes) at the server's rate, %.1f s in all:\n", trackMs,
              served.size(), wallMs / 1000);
  std::printf("  first sound %.1f ms after the call\n", firstSoundMs);
  std::printf("  ended: %s%s%s\n", !ended ? "NO (the bound ran out)" : states.failed ? "Failed: " : "Completed",
              states.failed ? states.failure.c_str() : "", endBeforeWhole ? ", BEFORE the download was whole" : "");
  std::printf("  audio pulled: %.1f ms of %d ms; empty pulls after the first sound: %d (%.1f s)\n", pulledMs,
              trackMs, emptyPulls, emptyPulls / 100.0);
  std::printf("  false ends: %d (goal 0: %s)\n", falseEnds, falseEnds == 0 && ended ? "met" : "NOT MET");
  std::printf("  Buffering reports: %d; most buffered ahead: %d ms\n", states.buffering, maxBufferedMs);
  std::printf("  download: %s, code %d, %d file requests\n", completion.success ? "whole" : "FAILED",
              completion.code, server.fileRequests());
  const bool identical = completion.success && cached == served;
  std::printf("  cache file against the served file: %s (goal identical: %s)\n",
              identical ? "identical" : "DIFFERENT OR MISSING", identical ? "met" : "NOT MET");
  (void)rttMs;
  return falseEnds == 0 && ended && identical ? 0 : 1;
}

// A stream whose connection drops halfway and resumes, one that drops and
// may not resume, and one the host cancels: what the host heard (states,
// audio pulled at real-time pace) and what the cache holds.
int streamEnds(BenchServer& server, const std::string& served, const std::filesystem::path& work) {
  struct Case {
    const char* name;
    std::int64_t id;
    bool cancel;  // cancelDownload once 2 s of audio were heard
  } const cases[] = {
      {"dropped halfway, resumed", kDroppedId, false},
      {"dropped halfway, no ranges: failed", kRefusedId, false},
      {"cancelled after 2 s of audio", 602, true},
  };
  int status = 0;
  std::printf("failed, cancelled and resumed streams at the server's rate:\n");
  for (const Case& c : cases) {
    server.reset();
    VelvoMusicWrapper* music = freshWrapper(work, c.id);
    Completion completion;
    std::mutex heardMutex;
    std::string heard;  // the states, a Buffering and the Playing after it as "~"
    int bufferings = 0;
    music->setPlaybackStateCallback([&](PlaybackState state, const std::string& error) {
      static const char* const names[] = {"Playing", "Paused", "Stopped", "Completed", "Failed", "Buffering"};
      const auto index = static_cast<std::size_t>(state);
      std::lock_guard<std::mutex> lock(heardMutex);
      if (state == PlaybackState::Buffering) {
        ++bufferings;
        return;
      }
      if (state == PlaybackState::Playing && bufferings > 0 && !heard.empty()) return;
      heard += std::string(heard.empty() ? "" : ", ") + (index < 6 ? names[index] : "?");
      if (!error.empty()) heard += " (" + error + ")";
    });
    music->streamMusic("bench", c.id, 1, "mp3", "127.0.0.1", nullptr, completion.callable(), nullptr, nullptr);
    std::vector<std::int16_t> chunk(2 * kFrames);
    std::int64_t frames = 0;
    bool cancelled = false;
    Clock::time_point failedAt{};
    const auto deadline = Clock::now() + std::chrono::minutes(10);
    Clock::time_point next = Clock::now();
    while (Clock::now() < deadline) {
      frames += music->readMusicPcm(chunk.data(), kFrames, nullptr);
      if (c.cancel && !cancelled && frames >= 2 * 48000) {
        cancelled = music->cancelDownload(c.id);
      }
      {
        std::lock_guard<std::mutex> lock(heardMutex);
        if (heard.find("Completed") != std::string::npos || heard.find("Failed") != std::string::npos ||
            heard.find("Stopped") != std::string::npos)
          break;
      }
      // A failed download whose player says nothing: the end of the run.
      if (completion.finished() && !completion.success) {
        if (failedAt == Clock::time_point()) failedAt = Clock::now();
        if (Clock::now() - failedAt > std::chrono::seconds(10)) break;
      }
      next += std::chrono::milliseconds(10);
      std::this_thread::sleep_until(next);
    }
    completion.wait(std::chrono::seconds(60));
    music->setPlaybackStateCallback(nullptr);
    music->stopMusic();
    VelvoMusicWrapper::Destroy(music);
    VelvoMusicWrapper::waitUntilIdle(10000);
    std::error_code error;
    const auto cacheFile = work / "music" / (std::to_string(c.id) + ".mp3");
    const bool present = std::filesystem::exists(cacheFile, error);
    const bool temporary = std::filesystem::exists(cacheFile.string() + ".tempfile", error);
    const bool identical = present && readAll(cacheFile) == served;
    std::lock_guard<std::mutex> lock(heardMutex);
    std::printf("  %s:\n    heard: %s, %d Buffering reports between; %.1f s of audio pulled\n", c.name,
                heard.c_str(), bufferings, frames / 48000.0);
    std::printf("    download: %s, code %d, %d file requests; cache: %s%s\n",
                completion.success ? "whole" : "failed", completion.code, server.fileRequests(),
                identical ? "the served file" : present ? "A DIFFERENT FILE" : "no file",
                temporary ? ", A TEMPORARY FILE LEFT" : "");
    const bool expected = c.id == kDroppedId ? identical : !present && !temporary;
    if (!expected || temporary) status = 1;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mp3 = option(argc, argv, "--mp3", "");
  const int port = std::atoi(option(argc, argv, "--port", "0").c_str());
  const int publicPort = std::atoi(option(argc, argv, "--public-port", "0").c_str());
  const int rttMs = std::atoi(option(argc, argv, "--rtt-ms", "0").c_str());
  const double kbit = std::atof(option(argc, argv, "--rate-kbit", "10000").c_str());
  const int runs = std::max(1, std::atoi(option(argc, argv, "--runs", "5").c_str()));
  const std::string what = option(argc, argv, "--what", "first-sound");
  const std::filesystem::path work = option(argc, argv, "--work", "");
  if (mp3.empty() || port <= 0 || publicPort <= 0 || work.empty() || kbit <= 0) {
    std::fprintf(stderr,
                 "usage: velvo_bench_stream --mp3 FILE --port P --public-port Q --rtt-ms N --rate-kbit K "
                 "--runs R --work DIR [--what first-sound|slow|ends] [--track-ms MS]\n");
    return 2;
  }
  const std::string file = readAll(mp3);
  if (file.empty()) {
    std::fprintf(stderr, "velvo_bench_stream: %s is empty or missing\n", mp3.c_str());
    return 2;
  }
  BenchServer server(file, kbit * 1000 / 8, publicPort);
  if (!server.start(port)) {
    std::fprintf(stderr, "velvo_bench_stream: port %d cannot be bound\n", port);
    return 1;
  }
  std::filesystem::create_directories(work / "music");
  VelvoMusicWrapper::setWorkDirectory(work.string() + "/");
  GatewayConfig config;
  config.baseUrl = "http://127.0.0.1:" + std::to_string(publicPort);
  config.region = kRegion;
  config.serviceName = kService;
  config.accessKeyId = kAccessKeyId;
  config.secretAccessKey = kSecret;
  if (!VelvoMusicWrapper::configureGateway(config)) {
    std::fprintf(stderr, "velvo_bench_stream: the gateway settings are refused\n");
    return 1;
  }
  std::printf("%s, %.0f kbit/s, round trip %d ms through the proxy\n", mp3.c_str(), kbit, rttMs);
  int status = 0;
  if (what == "first-sound") status = firstSound(server, work, runs, rttMs);
  if (what == "ends") status = streamEnds(server, file, work);
  if (what == "slow") {
    const int trackMs = std::atoi(option(argc, argv, "--track-ms", "0").c_str());
    status = slowStream(server, file, work, rttMs, trackMs);
  }
  server.stop();
  return status;
}
