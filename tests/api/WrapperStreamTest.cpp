// Playing a track while it downloads, end to end through
// VelvoMusicWrapper::Create against one local gateway for the program and a
// paced file server of each test's own: what the host hears (PCM in
// Publish, states, the end) and what the cache holds, when the bytes come
// fast, slower than the track plays, with a drop the download continues,
// with a failure, and when the host stops or cancels.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <velvomusic/api/ResultCodes.h>
#include <velvomusic/api/VelvoMusicWrapper.h>

#include "WrapperServiceSupport.h"
#include "support/Environment.h"
#include "support/Eventually.h"
#include "support/LocalHttpServer.h"
#include "support/MusicGatewayFixture.h"
#include "support/ProgramGateway.h"
#include "support/TempDir.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using velvo_test::DownloadReports;
using velvo_test::MusicGatewayFixture;

const char kDownloadPath[] = "/music/api/resMusic/download";
constexpr auto kHang = std::chrono::seconds(60);

MusicGatewayFixture* gateway = nullptr;

const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new velvo_test::ProgramGateway(&gateway));

// How the file server sends the track.
struct Pace {
  std::size_t piece;              // bytes per write
  std::chrono::milliseconds gap;  // after each write
  // The first answer closes after this many bytes (0: never); the ones
  // after it (ranges asked by the download) are whole.
  std::size_t dropAt = 0;
  bool ranges = true;  // Accept-Ranges and an ETag, so a drop may continue
};

// Serves one file at GET /track, paced, with byte ranges when allowed;
// counts the requests and keeps their Range headers.
class PacedFile {
 public:
  PacedFile(std::string content, Pace pace) : content(std::move(content)), pace(pace) {
    http.server().Get("/track", [this](const httplib::Request& request, httplib::Response& response) {
      int number = 0;
      {
        std::lock_guard<std::mutex> lock(mutex);
        number = ++requests;
        ranges.push_back(request.get_header_value("Range"));
      }
      if (this->pace.ranges) {
        response.set_header("Accept-Ranges", "bytes");
        response.set_header("ETag", "\"v1\"");
      }
      const bool drops = number == 1 && this->pace.dropAt > 0;
      response.set_content_provider(
          this->content.size(), "audio/mpeg",
          [this, drops](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            if (drops && offset >= this->pace.dropAt) return false;
            const std::size_t piece = std::min(this->pace.piece, length);
            if (!sink.write(this->content.data() + offset, piece)) return false;
            http.pause(this->pace.gap);
            return true;
          });
    });
    http.start();
  }
  std::string url() const { return http.url("/track"); }
  std::vector<std::string> rangesAsked() {
    std::lock_guard<std::mutex> lock(mutex);
    return ranges;
  }

 private:
  const std::string content;
  const Pace pace;
  std::mutex mutex;  // guards requests and ranges; the server's threads and the test
  int requests = 0;
  std::vector<std::string> ranges;
  velvo_test::LocalHttpServer http;  // last: stopped before what it reads goes
};

// What the state callable heard, in order.
class StateLog {
 public:
  PlaybackStateCallback callable() {
    return [this](PlaybackState state, const std::string& error) {
      std::lock_guard<std::mutex> lock(guard);
      states.push_back(state);
      errors.push_back(error);
      changed.notify_all();
    };
  }
  // Waits until `state` was heard more than `before` times.
  bool waitFor(PlaybackState state, int before = 0) {
    std::unique_lock<std::mutex> lock(guard);
    return changed.wait_for(lock, kHang, [&] { return std::count(states.begin(), states.end(), state) > before; });
  }
  int countOf(PlaybackState state) {
    std::lock_guard<std::mutex> lock(guard);
    return static_cast<int>(std::count(states.begin(), states.end(), state));
  }
  std::vector<PlaybackState> all() {
    std::lock_guard<std::mutex> lock(guard);
    return states;
  }
  std::string lastError() {
    std::lock_guard<std::mutex> lock(guard);
    for (std::size_t i = states.size(); i-- > 0;) {
      if (states[i] == PlaybackState::Failed) return errors[i];
    }
    return std::string();
  }

 private:
  std::mutex guard;
  std::condition_variable changed;
  std::vector<PlaybackState> states;
  std::vector<std::string> errors;
};

std::string text(const std::vector<PlaybackState>& states) {
  std::string out;
  for (PlaybackState state : states) out += std::to_string(static_cast<int>(state)) + " ";
  return out;
}

// The build's 2 s MP3 tone (64 kbit/s: 8,000 bytes a second).
std::string toneBytes() { return velvo_test::readFile(std::string(VELVO_TEST_MP3)); }
constexpr std::int64_t kToneMs = 2000;

class WrapperStream : public velvo_test::WrapperInWorkDirectory {
 protected:
  static constexpr std::int64_t kId = 31;

  void SetUp() override {
    velvo_test::setEnvironment("VELVO_AUDIO_SINK", "fakesink sync=true");
    WrapperInWorkDirectory::SetUp();
    ASSERT_TRUE(wrapper->setPcmFormat(PcmFormat{48000, 2}));
    ASSERT_TRUE(wrapper->setPublishVolume(100));
    ASSERT_TRUE(wrapper->setMusicVolume(100));
    wrapper->setMusicLoop(false);
    wrapper->setPcmCallback(nullptr);
    wrapper->setPlaybackStateCallback(states.callable());
  }
  void TearDown() override {
    gateway->setResponder(kDownloadPath, nullptr);
    WrapperInWorkDirectory::TearDown();
    wrapper = nullptr;
    // The state log and the reports outlive every library thread.
    EXPECT_TRUE(VelvoMusicWrapper::waitUntilIdle(60000));
  }

  static void answerDownloadsWith(const std::string& url) {
    gateway->setResponder(kDownloadPath, [url](const std::string&) {
      return MusicGatewayFixture::Answer{
          200, R"({"code":200,"data":{"downloadId":1,"downloadUrl":")" + url + R"("}})", 0ms};
    });
  }

  // Streams the track in `output`, its reports going to a fresh
  // DownloadReports (every one kept until the library's threads are done).
  DownloadReports& stream(MusicOutput output) {
    wrapper->setMusicOutput(output);
    reportsKept.push_back(std::make_unique<DownloadReports>());
    DownloadReports& reports = *reportsKept.back();
    wrapper->streamMusic("", kId, 0, "mp3", "", reports.progress(), reports.complete(), nullptr, nullptr);
    return reports;
  }

  // Pulls 10 ms chunks as a Publish host does, as fast as they come, until
  // `done` or a hang bound; the frames pulled.
  template <typename Done>
  std::int64_t pullUntil(Done done) {
    std::vector<std::int16_t> chunk(480 * 2);
    std::int64_t frames = 0;
    velvo_test::eventually(
        [&] {
          while (!done()) {
            const int got = wrapper->readMusicPcm(chunk.data(), 480, nullptr);
            if (got == 0) return false;  // nothing yet: poll again
            frames += got;
          }
          return true;
        },
        kHang);
    return frames;
  }

  std::filesystem::path cacheFile() const { return music / (std::to_string(kId) + ".mp3"); }
  bool temporaryLeft() const { return std::filesystem::exists(music / (std::to_string(kId) + ".mp3.tempfile")); }

  StateLog states;
  std::vector<std::unique_ptr<DownloadReports>> reportsKept;
};

// Whatever the pace of the bytes, down to a quarter of the track's own
// rate, and across a drop the download continues: the host hears the
// whole track and then one end, never an end while bytes are missing; a
// read that waits shows as Buffering, then Playing; the cache file is the
// served file.
TEST_F(WrapperStream, ATrackPlaysWholeWhileItArrivesInEveryOutput) {
  const std::string served = toneBytes();
  ASSERT_GT(served.size(), 10000u);
  struct Case {
    const char* name;
    MusicOutput output;
    Pace pace;
    bool buffers;  // the bytes come slower than the track plays
  } const cases[] = {
      {"Publish, fast", MusicOutput::Publish, {4096, 20ms}, false},
      {"Publish, a quarter of the rate", MusicOutput::Publish, {500, 250ms}, true},
      {"Publish, dropped and continued", MusicOutput::Publish, {2048, 40ms, served.size() / 2}, false},
      {"Both, a quarter of the rate", MusicOutput::Both, {500, 250ms}, true},
      {"Local, fast", MusicOutput::Local, {4096, 20ms}, false},
      {"Local, dropped and continued", MusicOutput::Local, {2048, 40ms, served.size() / 2}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(cacheFile());
    PacedFile file(served, c.pace);
    answerDownloadsWith(file.url());
    const int completedBefore = states.countOf(PlaybackState::Completed);
    const int bufferingBefore = states.countOf(PlaybackState::Buffering);
    DownloadReports& reports = stream(c.output);
    std::int64_t frames = 0;
    bool completedEarly = false;
    if (c.output == MusicOutput::Local) {
      // Our own sound plays it; the host is given no PCM.
      frames = pullUntil([&] { return states.countOf(PlaybackState::Completed) > completedBefore; });
      EXPECT_EQ(frames, 0);
    } else {
      frames = pullUntil([&] {
        const bool completed = states.countOf(PlaybackState::Completed) > completedBefore;
        if (completed && !reports.waitFor(1, 0ms)) completedEarly = true;
        return completed;
      });
      // 2 s at 48 kHz, give or take the decoder's edges (an MP3's padding).
      EXPECT_GT(frames, 48000 * 19 / 10);
      EXPECT_LT(frames, 48000 * 22 / 10);
    }
    ASSERT_EQ(states.countOf(PlaybackState::Completed), completedBefore + 1) << text(states.all()) << states.lastError();
    EXPECT_FALSE(completedEarly) << "the track ended before its download did";
    ASSERT_TRUE(reports.waitFor(1));
    const auto outcome = reports.only();
    EXPECT_TRUE(outcome.success);
    EXPECT_EQ(outcome.code, 0);
    EXPECT_TRUE(velvo_test::readFile(cacheFile()) == served) << "the cache file is the served file";
    EXPECT_FALSE(temporaryLeft());
    EXPECT_EQ(states.countOf(PlaybackState::Failed), 0) << states.lastError();
    if (c.buffers) {
      EXPECT_GT(states.countOf(PlaybackState::Buffering), bufferingBefore) << text(states.all());
    }
    if (c.pace.dropAt > 0) {
      const auto asked = file.rangesAsked();
      ASSERT_GE(asked.size(), 2u);
      EXPECT_EQ(asked[1].rfind("bytes=", 0), 0u) << "the rest was asked for: " << asked[1];
    }
    wrapper->stopMusic();
  }
}

// A download that fails mid-stream stops the track with Failed and the
// download's words, and leaves no cache file.
TEST_F(WrapperStream, AFailedDownloadStopsTheTrack) {
  const std::string served = toneBytes();
  for (const MusicOutput output : {MusicOutput::Publish, MusicOutput::Local}) {
    SCOPED_TRACE(output == MusicOutput::Publish ? "Publish" : "Local");
    PacedFile file(served, Pace{1024, 20ms, served.size() / 2, false});
    answerDownloadsWith(file.url());
    const int failedBefore = states.countOf(PlaybackState::Failed);
    DownloadReports& reports = stream(output);
    pullUntil([&] { return states.countOf(PlaybackState::Failed) > failedBefore; });
    ASSERT_EQ(states.countOf(PlaybackState::Failed), failedBefore + 1) << text(states.all());
    EXPECT_EQ(states.countOf(PlaybackState::Completed), 0) << "no end without the bytes";
    const std::string words = states.lastError();
    EXPECT_FALSE(words.empty());
    EXPECT_EQ(words.find("playback device"), std::string::npos) << words;
    ASSERT_TRUE(reports.waitFor(1));
    EXPECT_FALSE(reports.only().success);
    EXPECT_FALSE(std::filesystem::exists(cacheFile()));
    EXPECT_FALSE(temporaryLeft());
    wrapper->stopMusic();
  }
}

// stopMusic, closeMusic or cancelDownload while the track still arrives
// end the play (Stopped) and the download (kCancelled), and no cache file
// stays.
TEST_F(WrapperStream, StoppingOrCancellingMidStreamEndsBoth) {
  const std::string served = toneBytes();
  enum class How { Stop, Close, Cancel };
  std::vector<std::int16_t> pcm(480 * 2);
  for (const How how : {How::Stop, How::Close, How::Cancel}) {
    SCOPED_TRACE(how == How::Stop ? "stopMusic" : how == How::Close ? "closeMusic" : "cancelDownload");
    PacedFile file(served, Pace{500, 250ms});  // 8 s or more in all
    answerDownloadsWith(file.url());
    const int stoppedBefore = states.countOf(PlaybackState::Stopped);
    DownloadReports& reports = stream(MusicOutput::Publish);
    // Once the first sound is there, mid-stream.
    std::int64_t frames = 0;
    pullUntil([&] { return (frames += wrapper->readMusicPcm(pcm.data(), 480, nullptr)) >= 4800; });
    if (how == How::Stop) {
      EXPECT_TRUE(wrapper->stopMusic());
    } else if (how == How::Close) {
      EXPECT_TRUE(wrapper->closeMusic());
    } else {
      EXPECT_TRUE(wrapper->cancelDownload(kId));
    }
    ASSERT_TRUE(states.waitFor(PlaybackState::Stopped, stoppedBefore));
    EXPECT_EQ(states.countOf(PlaybackState::Stopped), stoppedBefore + 1);
    ASSERT_TRUE(reports.waitFor(1));
    EXPECT_FALSE(reports.only().success);
    EXPECT_EQ(reports.only().code, velvomusic::codes::kCancelled);
    EXPECT_FALSE(std::filesystem::exists(cacheFile()));
    EXPECT_FALSE(temporaryLeft());
    EXPECT_EQ(states.countOf(PlaybackState::Completed), 0);
    EXPECT_EQ(states.countOf(PlaybackState::Failed), 0) << states.lastError();
  }
}

// A cached track just plays: nothing is fetched, the host hears of the
// file once, and what is buffered is the rest of the track.
TEST_F(WrapperStream, ACachedTrackJustPlays) {
  const std::string served = toneBytes();
  velvo_test::writeFile(cacheFile(), served);
  PacedFile file(served, Pace{4096, 20ms});
  answerDownloadsWith(file.url());
  // Local plays it on the system's device, which cannot say what is
  // buffered: the rest of the track is.
  for (const MusicOutput output : {MusicOutput::Publish, MusicOutput::Local}) {
    SCOPED_TRACE(output == MusicOutput::Publish ? "Publish" : "Local");
    const int playingBefore = states.countOf(PlaybackState::Playing);
    DownloadReports& reports = stream(output);
    ASSERT_TRUE(reports.waitFor(1));
    EXPECT_TRUE(reports.only().success);
    EXPECT_EQ(reports.only().path, velvo_test::utf8(cacheFile()));
    EXPECT_TRUE(file.rangesAsked().empty()) << "nothing fetched";
    ASSERT_TRUE(states.waitFor(PlaybackState::Playing, playingBefore));
    const int buffered = wrapper->musicBufferedMs();
    EXPECT_GT(buffered, 0);
    EXPECT_LE(buffered, wrapper->musicLength());
    EXPECT_TRUE(wrapper->stopMusic());
    EXPECT_EQ(wrapper->musicBufferedMs(), 0) << "nothing open";
    EXPECT_TRUE(velvo_test::readFile(cacheFile()) == served) << "a stop leaves a cached track alone";
  }
}

// While the bytes come slowly, what is buffered ahead stays short of the
// track's rest; once the download is whole, it is the rest. A seek to a
// place not yet arrived waits for it, then plays from there to the end.
TEST_F(WrapperStream, BufferedTimeAndASeekAheadOfTheBytes) {
  const std::string served = toneBytes();
  PacedFile file(served, Pace{500, 250ms});
  answerDownloadsWith(file.url());
  DownloadReports& reports = stream(MusicOutput::Publish);
  pullUntil([&] { return wrapper->musicLength() > 0; });
  const int length = wrapper->musicLength();
  EXPECT_GT(length, kToneMs * 9 / 10);
  EXPECT_LT(wrapper->musicBufferedMs(), length);
  ASSERT_TRUE(wrapper->seekMusic(1500));
  const std::int64_t frames = pullUntil([&] { return states.countOf(PlaybackState::Completed) > 0; });
  ASSERT_EQ(states.countOf(PlaybackState::Completed), 1) << text(states.all());
  // The last half second, not the whole track.
  EXPECT_GT(frames, 48000 * 3 / 10);
  EXPECT_LT(frames, 48000 * 8 / 10);
  ASSERT_TRUE(reports.waitFor(1));
  EXPECT_TRUE(reports.only().success);
  EXPECT_TRUE(velvo_test::readFile(cacheFile()) == served);
}

// Pause, resume and loop work on a streamed track as on a cached one:
// paused, the host gets no PCM and the position stands; resumed, it plays
// on; looping, it starts again at its end (from the whole file by then)
// with no end report, until the loop is turned off.
TEST_F(WrapperStream, PauseResumeAndLoopWorkOnAStreamedTrack) {
  const std::string served = toneBytes();
  PacedFile file(served, Pace{1000, 100ms});  // 10 kB/s, a little faster than the track
  answerDownloadsWith(file.url());
  DownloadReports& reports = stream(MusicOutput::Publish);
  std::vector<std::int16_t> pcm(480 * 2);
  std::int64_t frames = 0;
  pullUntil([&] { return (frames += wrapper->readMusicPcm(pcm.data(), 480, nullptr)) >= 9600; });
  ASSERT_TRUE(wrapper->pauseMusic());
  ASSERT_TRUE(states.waitFor(PlaybackState::Paused));
  const int position = wrapper->musicPosition();
  EXPECT_EQ(wrapper->readMusicPcm(pcm.data(), 480, nullptr), 0) << "paused";
  // The bytes go on arriving while the track is paused; once they are all
  // there it is still paused where it was.
  ASSERT_TRUE(reports.waitFor(1));
  EXPECT_EQ(wrapper->readMusicPcm(pcm.data(), 480, nullptr), 0) << "paused, the download whole";
  EXPECT_EQ(wrapper->musicPosition(), position);
  wrapper->setMusicLoop(true);
  ASSERT_TRUE(wrapper->resumeMusic());
  // Once round and into the second: more than the whole track pulled, and
  // no end heard.
  frames = 0;
  pullUntil([&] { return (frames += wrapper->readMusicPcm(pcm.data(), 480, nullptr)) >= 48000 * 25 / 10; });
  EXPECT_GE(frames, 48000 * 25 / 10);
  EXPECT_EQ(states.countOf(PlaybackState::Completed), 0);
  ASSERT_TRUE(reports.waitFor(1));
  EXPECT_TRUE(reports.only().success);
  wrapper->setMusicLoop(false);
  pullUntil([&] { return states.countOf(PlaybackState::Completed) > 0; });
  EXPECT_EQ(states.countOf(PlaybackState::Completed), 1) << text(states.all());
  EXPECT_EQ(states.countOf(PlaybackState::Failed), 0) << states.lastError();
  EXPECT_TRUE(velvo_test::readFile(cacheFile()) == served);
}

// A download that fails while the track is paused fails the track when
// the host resumes it: Failed with the download's words, never a play
// that waits for bytes that will not come.
TEST_F(WrapperStream, AFailureWhilePausedIsHeardAtTheResume) {
  const std::string served = toneBytes();
  PacedFile file(served, Pace{500, 50ms, served.size() / 2, false});
  answerDownloadsWith(file.url());
  DownloadReports& reports = stream(MusicOutput::Publish);
  std::vector<std::int16_t> pcm(480 * 2);
  std::int64_t frames = 0;
  pullUntil([&] { return (frames += wrapper->readMusicPcm(pcm.data(), 480, nullptr)) >= 4800; });
  ASSERT_TRUE(wrapper->pauseMusic());
  ASSERT_TRUE(reports.waitFor(1));
  EXPECT_FALSE(reports.only().success);
  EXPECT_EQ(states.countOf(PlaybackState::Failed), 0) << "paused: nothing plays to fail";
  const bool resumed = wrapper->resumeMusic();
  ASSERT_TRUE(states.waitFor(PlaybackState::Failed)) << resumed;
  EXPECT_EQ(states.lastError().find("playback device"), std::string::npos) << states.lastError();
  EXPECT_EQ(states.countOf(PlaybackState::Completed), 0);
  EXPECT_FALSE(std::filesystem::exists(cacheFile()));
}

}  // namespace
