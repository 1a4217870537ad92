/*
 * Plays generated or prepared tracks through the wrapper and checks the PCM handed to the host:
 * its length, tone, level, positions and end reports. A tone file is put in the cache and started
 * with playMusic; the pull loop then reads 10 ms chunks into a Pulled, while a StateLog collects
 * the state reports that tell when the track has ended. The measuring helpers turn the samples
 * into a frequency or a level, so the checks rest on the audio itself. The parameterised tests run
 * for WAV and MP3 with the Publish and Both outputs; the plain fixture covers settings, the Local
 * output and a comparison with the sound played. A log has to outlive the reports written to it,
 * which shapes the order of teardown.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <velvomusic/api/VelvoMusicWrapper.h>

#include "api/VelvoMusicWrapperImpl.h"
#include "support/Environment.h"
#include "support/Eventually.h"
#include "support/NotificationWindow.h"
#include "support/TempDir.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using velvo_test::Notified;
using velvo_test::NotificationWindow;
using velvo_test::TempDir;

// A bound only a hang reaches.
constexpr auto kHang = std::chrono::seconds(60);

struct Tone {
  double frequency;
  double seconds;
};

// Writes a mono 16-bit WAV at `rate` playing `tones` one after another
// (amplitude 8000), replacing `path`.
bool writeTones(const std::filesystem::path& path, std::uint32_t rate, const std::vector<Tone>& tones) {
  // A tone gives seconds * rate samples: 2.0 s at 44100 Hz makes 88200 samples, or 176400 data
  // bytes. A fraction of a sample is cut off.
  std::vector<std::int16_t> samples;
  for (const Tone& tone : tones) {
    const auto count = static_cast<std::size_t>(tone.seconds * rate);
    // The sine is computed from the sample's index in the whole file, not in its own tone. With
    // {440, 1.0} then {880, 1.5} the second tone starts at index 44100, after exactly 880 turns,
    // so it joins at a zero crossing without a click.
    const std::size_t start = samples.size();
    for (std::size_t i = 0; i < count; ++i) {
      samples.push_back(static_cast<std::int16_t>(
          8000.0 * std::sin(2 * 3.14159265358979323846 * tone.frequency * double(start + i) / rate)));
    }
  }
  std::string bytes;
  // WAV numbers are little-endian whatever the host's byte order: 44100 is 0xAC44 and is written
  // as 44 AC 00 00.
  auto put32 = [&bytes](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  auto put16 = [&bytes](std::uint16_t v) {
    bytes.push_back(static_cast<char>(v & 0xFF));
    bytes.push_back(static_cast<char>((v >> 8) & 0xFF));
  };
  const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
  bytes += "RIFF";
  // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the fmt chunk and 8 for the
  // data chunk's header make 36, plus the samples.
  put32(36 + dataBytes);
  bytes += "WAVEfmt ";
  // The fmt chunk in its fixed order: 16 bytes long, format 1 (PCM), 1 channel, rate, bytes per
  // second, bytes per frame, bits per sample. Another channel count would change the byte rate and
  // the frame size too.
  put32(16);
  put16(1);
  put16(1);
  put32(rate);
  put32(rate * 2);
  put16(2);
  put16(16);
  bytes += "data";
  put32(dataBytes);
  // The cast to unsigned keeps the two's complement bits, so -2 is stored as FE FF.
  for (std::int16_t s : samples) put16(static_cast<std::uint16_t>(s));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// The frequency of a clean tone in the first channel of `pcm`, from its
// rising zero crossings (interpolated between samples).
double toneFrequency(const std::vector<std::int16_t>& pcm, int channels, int rate) {
  // Negative means no crossing found yet; a real crossing lies at 0 or later.
  double first = -1;
  double last = -1;
  int crossings = 0;
  const std::size_t frames = pcm.size() / channels;
  for (std::size_t i = 1; i < frames; ++i) {
    const double a = pcm[(i - 1) * channels];
    const double b = pcm[i * channels];
    // Only rising crossings count, one per period. As a is below zero and b is not, b - a is
    // positive and the division is sound. With a = -300 at frame 10 and b = 100 at frame 11, the
    // crossing is at 10 + 300/400 = 10.75.
    if (a < 0 && b >= 0) {
      const double at = double(i - 1) + (-a) / (b - a);
      if (first < 0) first = at;
      last = at;
      ++crossings;
    }
  }
  // One crossing spans no period; returning 0 also keeps last - first from being a zero divisor.
  if (crossings < 2) return 0;
  // There is one period fewer than crossings: 89 crossings spread over 9600 frames at 48000 Hz
  // give 88 * 48000 / 9600 = 440 Hz.
  return (crossings - 1) * double(rate) / (last - first);
}

// Root mean square over the samples of all channels together. A sine of amplitude 8000 gives about
// 5657, far above the 1000 the tests take as audible; an empty buffer gives 0 rather than a
// division by zero.
double rms(const std::vector<std::int16_t>& pcm) {
  if (pcm.empty()) return 0;
  double sum = 0;
  for (std::int16_t s : pcm) sum += double(s) * s;
  return std::sqrt(sum / double(pcm.size()));
}

// What the state callable heard.
class StateLog {
 public:
  PlaybackStateCallback callable() {
    // The callable holds a plain pointer to this log, so the log must live until the last report
    // has returned. State and error are pushed under one lock, which keeps the two vectors the
    // same length and matched by index.
    return [this](PlaybackState state, const std::string& error) {
      std::lock_guard<std::mutex> lock(guard);
      states.push_back(state);
      errors.push_back(error);
      changed.notify_all();
    };
  }
  // True as soon as the state has been heard at least once, even before this call; nothing is
  // consumed, so a second wait for the same state returns at once. False means the timeout passed.
  bool waitFor(PlaybackState state, std::chrono::milliseconds timeout = kHang) {
    std::unique_lock<std::mutex> lock(guard);
    return changed.wait_for(lock, timeout, [&] { return count(state) > 0; });
  }
  int countOf(PlaybackState state) {
    std::lock_guard<std::mutex> lock(guard);
    return count(state);
  }
  std::string lastError() {
    std::lock_guard<std::mutex> lock(guard);
    // Searches from the newest report back. The decrement sits in the condition because the index
    // is unsigned and could not go below zero to end the loop.
    for (std::size_t i = states.size(); i-- > 0;) {
      if (states[i] == PlaybackState::Failed) return errors[i];
    }
    return std::string();
  }

 private:
  // Takes no lock itself: the callers already hold guard, and a std::mutex must not be locked
  // twice by one thread.
  int count(PlaybackState state) const { return static_cast<int>(std::count(states.begin(), states.end(), state)); }
  std::mutex guard;
  std::condition_variable changed;
  std::vector<PlaybackState> states;
  std::vector<std::string> errors;
};

// What a host pulled: the frames, and the position of each pull's first.
struct Pulled {
  // Interleaved samples, so its size is frames times the channel count.
  std::vector<std::int16_t> pcm;
  std::vector<std::int64_t> positions;  // one per pull that got frames
  // Stays -1 until a pull gets frames, which keeps a position of 0 distinct from none.
  std::int64_t firstPosition = -1;
  int frames = 0;
};

// Besides naming the file, seconds and frequency are what the tests expect to hear. For a WAV they
// also drive its generation; for the MP3 they describe a ready-made file and must be changed along
// with it.
struct TrackFile {
  const char* name;
  const char* format;
  double seconds;
  double frequency;
};

const char* outputName(MusicOutput output) {
  return output == MusicOutput::Publish ? "Publish" : output == MusicOutput::Both ? "Both" : "Local";
}

struct Case {
  TrackFile track;
  MusicOutput output;
};

// GoogleTest prints the parameter of a failing test through this operator, as in "wav/Both".
std::ostream& operator<<(std::ostream& out, const Case& c) {
  return out << c.track.name << "/" << outputName(c.output);
}

const TrackFile kWav{"wav", "wav", 2.0, 440.0};
const TrackFile kMp3{"mp3", "mp3", 3.0, 660.0};

// Each test starts with track kId in the cache, both volumes at 100, stereo at 48000 Hz, no
// looping and no PCM callable, so frames come by pulling unless the test says otherwise.
class PcmOutput : public ::testing::TestWithParam<Case> {
 protected:
  static constexpr std::int64_t kId = 7;

  void SetUp() override {
    // GStreamer's fakesink throws the audio away, and sync=true makes it keep to the clock: a
    // track runs at real-time pace without a sound device.
    velvo_test::setEnvironment("VELVO_AUDIO_SINK", "fakesink sync=true");
    VelvoMusicWrapper::setWorkDirectory(dir.text());
    wrapper = VelvoMusicWrapper::Create();
    wrapper->setMusicOutput(GetParam().output);
    ASSERT_TRUE(wrapper->setPcmFormat(PcmFormat{48000, 2}));
    ASSERT_TRUE(wrapper->setPublishVolume(100));
    ASSERT_TRUE(wrapper->setMusicVolume(100));
    wrapper->setMusicLoop(false);
    wrapper->setPcmCallback(nullptr);
    wrapper->setPlaybackStateCallback(log.callable());
    cacheTrack(kId, GetParam().track);
  }
  void TearDown() override {
    wrapper->stopMusic();
    VelvoMusicWrapper::Destroy(wrapper);
    // Destroy does not wait for a state callable that runs: the log it
    // writes to must outlive every library thread.
    EXPECT_TRUE(VelvoMusicWrapper::waitUntilIdle(60000));
  }

  std::filesystem::path cachePath(std::int64_t id, const std::string& format) {
    return velvo_test::fromUtf8(VelvoMusicWrapperImpl::cacheFilePath(id, format));
  }
  // Puts the file straight at its cache path, so playing it needs no download. The WAV is written
  // at 44100 Hz while the tests ask for 48000 Hz, so the frames pulled have been resampled.
  void cacheTrack(std::int64_t id, const TrackFile& track) {
    if (std::string(track.format) == "mp3") {
      std::filesystem::copy_file(VELVO_TEST_PCM_MP3, cachePath(id, "mp3"),
                                 std::filesystem::copy_options::overwrite_existing);
    } else {
      ASSERT_TRUE(writeTones(cachePath(id, "wav"), 44100, {{track.frequency, track.seconds}}));
    }
  }
  bool both() const { return GetParam().output == MusicOutput::Both; }

  // Pulls 10 ms chunks until `enough` says so or a hang bound: at real-time
  // pace with our sound (the sound is the clock), as fast as frames come
  // without it (the host's pulls are the clock).
  template <typename Enough>
  Pulled pull(Enough enough, int rate = 48000, int channels = 2) {
    Pulled pulled;
    // Room for 10 ms: 48000 / 100 = 480 frames, times 2 channels, makes 960 samples.
    std::vector<std::int16_t> chunk(static_cast<std::size_t>(rate / 100) * channels);
    const auto end = Clock::now() + kHang;
    // An absolute schedule: each sleep aims at the next 10 ms mark, so the time spent reading does
    // not add up to a drift.
    auto next = Clock::now();
    // The condition is looked at between pulls, so the result may run past the amount asked for by
    // part of a chunk. On the hang bound the loop returns what it has, and the caller's checks
    // show the shortfall.
    while (!enough(pulled) && Clock::now() < end) {
      std::int64_t position = -1;
      const int frames = wrapper->readMusicPcm(chunk.data(), rate / 100, &position);
      if (frames > 0) {
        if (pulled.firstPosition < 0) pulled.firstPosition = position;
        pulled.positions.push_back(position);
        // Only the part that was filled is kept; a short last chunk leaves old samples behind it
        // in the buffer.
        pulled.pcm.insert(pulled.pcm.end(), chunk.begin(), chunk.begin() + frames * channels);
        pulled.frames += frames;
      }
      // For Publish the schedule moves only on empty pulls, so after a run of quick ones it may
      // lie in the past and the sleep returns at once until it has caught up.
      if (both() || frames == 0) {
        next += 10ms;
        std::this_thread::sleep_until(next);
      }
    }
    return pulled;
  }
  Pulled pullFrames(int frames) {
    return pull([frames](const Pulled& p) { return p.frames >= frames; });
  }
  // The Completed report ends the pulling, not an empty pull: zero frames can also mean that
  // nothing is ready yet.
  Pulled pullToTheEnd() {
    return pull([this](const Pulled&) { return log.countOf(PlaybackState::Completed) > 0; });
  }

  TempDir dir;
  VelvoMusicWrapper* wrapper = nullptr;
  StateLog log;
};

TEST_P(PcmOutput, AWholeTrackArrivesAtItsLengthAndToneAndEndsOnce) {
  NotificationWindow window;
  ASSERT_EQ(wrapper->playMusic(kId, GetParam().track.format, window.handle()), PlayResult::Started);
  // Read while the track is current. For the WAV, 2000 ms * 48 frames per ms gives the 96000
  // frames expected below.
  const int length = wrapper->musicLength();
  const Pulled pulled = pullToTheEnd();
  ASSERT_EQ(log.countOf(PlaybackState::Completed), 1);
  // The track's length as the library reports it: a WAV's samples; an
  // MP3's frames, which hold the encoder's delay and padding besides the
  // tone (about 30 ms here: the file carries no gapless information).
  const double expected = length * 48.0;
  EXPECT_NEAR(pulled.frames, expected, 480) << "within one 10 ms chunk of " << expected;
  if (std::string(GetParam().track.format) == "wav") {
    EXPECT_NEAR(pulled.frames, GetParam().track.seconds * 48000, 480) << "the WAV's own samples";
  }
  EXPECT_EQ(pulled.firstPosition, 0);
  // Away from the ends, where the encoder's silence lies.
  const std::vector<std::int16_t> middle(pulled.pcm.begin() + 2 * 4800, pulled.pcm.end() - 2 * 4800);
  const double frequency = toneFrequency(middle, 2, 48000);
  // Half a percent of the frequency: 2.2 Hz for the 440 Hz tone, 3.3 Hz for the 660 Hz one.
  EXPECT_NEAR(frequency, GetParam().track.frequency, GetParam().track.frequency * 0.005);
  // The same in both channels.
  for (std::size_t i = 0; i + 1 < pulled.pcm.size(); i += 2) {
    // Stops at the first difference, as channels that have drifted apart would otherwise fail once
    // for nearly every frame.
    if (pulled.pcm[i] != pulled.pcm[i + 1]) {
      ADD_FAILURE() << "channels differ at frame " << i / 2;
      break;
    }
  }
  const auto ends = window.waitFor(1, kHang);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].status, Notified::Successful);
  EXPECT_EQ(wrapper->readMusicPcm(std::vector<std::int16_t>(960).data(), 480, nullptr), 0)
      << "nothing after the end";
  EXPECT_EQ(wrapper->musicLength(), wrapper->musicPosition()) << "at the end";
  std::printf("[ figures ] %s/%s: %d frames; length %d ms x 48 kHz = %.0f; tone %.0f s x 48 kHz = %.0f; "
              "tone %.2f Hz\n",
              GetParam().track.name, outputName(GetParam().output), pulled.frames, length, expected,
              GetParam().track.seconds, GetParam().track.seconds * 48000, frequency);
}

TEST_P(PcmOutput, PublishVolumeSetsTheLevelWhateverTheLocalVolume) {
  // The same levels are expected with the local sound at full volume and silent, which shows that
  // the two volumes do not act on each other.
  for (int local : {100, 0}) {
    SCOPED_TRACE("local volume " + std::to_string(local));
    ASSERT_TRUE(wrapper->setMusicVolume(local));
    ASSERT_TRUE(wrapper->setPublishVolume(100));
    ASSERT_EQ(wrapper->playMusic(kId, GetParam().track.format, nullptr), PlayResult::Started);
    pullFrames(4800);  // past the start
    double levels[3] = {};
    const int volumes[3] = {100, 50, 0};
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(wrapper->setPublishVolume(volumes[i]));
      // Drops 20 ms of frames that may still carry the former volume; the 200 ms measured next
      // then hold only the new one.
      pullFrames(960);  // what the decoder holds may predate the change
      levels[i] = rms(pullFrames(9600).pcm);
    }
    // Proves there is sound to compare with, and keeps the ratio below from dividing by zero.
    ASSERT_GT(levels[0], 1000.0);
    // The volume is linear in amplitude: half of it is 20 * log10(0.5) = -6.02 dB.
    const double halfDb = 20 * std::log10(levels[1] / levels[0]);
    EXPECT_NEAR(halfDb, -6.0, 0.5);
    EXPECT_EQ(levels[2], 0.0);
    EXPECT_EQ(wrapper->musicVolume(), local) << "the publish volume leaves it alone";
    std::printf("[ figures ] %s/%s: publish 50 with local %d: %.2f dB\n", GetParam().track.name,
                outputName(GetParam().output), local, halfDb);
    ASSERT_TRUE(wrapper->stopMusic());
  }
}

TEST_P(PcmOutput, ASeekMovesThePcmAndItsPositionToTheTarget) {
  // Two tones, so the audio after the seek shows where it comes from.
  const bool wav = std::string(GetParam().track.format) == "wav";
  if (wav) {
    // The target of 1300 ms lies 300 ms into the 880 Hz part, and the 200 ms pulled after it end
    // well before the file does. Hearing 440 Hz there would mean that audio from before the seek
    // came through.
    ASSERT_TRUE(writeTones(cachePath(kId, "wav"), 44100, {{440, 1.0}, {880, 1.5}}));
  }
  const double after = wav ? 880.0 : GetParam().track.frequency;
  ASSERT_EQ(wrapper->playMusic(kId, GetParam().track.format, nullptr), PlayResult::Started);
  pullFrames(4800);
  constexpr std::int64_t kTarget = 1300;
  ASSERT_TRUE(wrapper->seekMusic(static_cast<int>(kTarget)));
  EXPECT_NEAR(wrapper->musicPosition(), kTarget, 50);
  const Pulled pulled = pullFrames(9600);
  EXPECT_NEAR(pulled.firstPosition, kTarget, 10) << "the first frame after the seek";
  EXPECT_NEAR(toneFrequency(pulled.pcm, 2, 48000), after, after * 0.005);
  // A drop in position would mean that a frame from before the seek came late.
  for (std::size_t i = 1; i < pulled.positions.size(); ++i) {
    EXPECT_GE(pulled.positions[i], pulled.positions[i - 1]) << "pull " << i;
  }
  std::printf("[ figures ] %s/%s: first frame after a seek to %lld ms at %lld ms\n", GetParam().track.name,
              outputName(GetParam().output), static_cast<long long>(kTarget),
              static_cast<long long>(pulled.firstPosition));

  // A paused track moved by a seek stays paused there.
  ASSERT_TRUE(wrapper->pauseMusic());
  ASSERT_TRUE(wrapper->seekMusic(500));
  std::vector<std::int16_t> chunk(960);
  // The seek must not let frames through by itself: five pulls over 50 ms get nothing until the
  // track is resumed.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(wrapper->readMusicPcm(chunk.data(), 480, nullptr), 0) << "paused";
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(wrapper->resumeMusic());
  // Playing goes on from the second seek's 500 ms, not from where the pause fell, shortly after
  // 1500 ms.
  EXPECT_NEAR(pullFrames(480).firstPosition, 500, 10);
}

TEST_P(PcmOutput, PauseHoldsThePcmAndResumeGoesOnFromThere) {
  ASSERT_EQ(wrapper->playMusic(kId, GetParam().track.format, nullptr), PlayResult::Started);
  const Pulled before = pullFrames(14400);
  ASSERT_TRUE(wrapper->pauseMusic());
  const int positionAtPause = wrapper->musicPosition();
  std::vector<std::int16_t> chunk(960);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(wrapper->readMusicPcm(chunk.data(), 480, nullptr), 0) << "paused";
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(wrapper->musicPosition(), positionAtPause) << "a paused track stands still";
  ASSERT_TRUE(wrapper->resumeMusic());
  const Pulled after = pullFrames(4800);
  // A position belongs to a pull's first frame, so the 10 ms the chunk lasts are added. In full
  // chunks, 14400 frames are 30 pulls: the last starts at 290 ms and the next is due at 300 ms.
  const std::int64_t lastBefore = before.positions.back() + 10;
  // With our sound, what the host had not taken when it paused is skipped
  // only if it fell behind; at its pace it goes on where it was.
  EXPECT_NEAR(after.firstPosition, lastBefore, 10);
  EXPECT_NEAR(toneFrequency(after.pcm, 2, 48000), GetParam().track.frequency, GetParam().track.frequency * 0.005);
  EXPECT_EQ(log.countOf(PlaybackState::Paused), 1);
}

TEST_P(PcmOutput, ALoopingTrackStartsAgainWithoutAnEnd) {
  wrapper->setMusicLoop(true);
  ASSERT_EQ(wrapper->playMusic(kId, GetParam().track.format, nullptr), PlayResult::Started);
  const auto trackFrames = static_cast<int>(GetParam().track.seconds * 48000);
  // Half a second more than one pass, 120000 frames for the WAV, so the restart lies well inside
  // what is pulled.
  const Pulled pulled = pullFrames(trackFrames + 24000);
  bool wrapped = false;
  for (std::size_t i = 1; i < pulled.positions.size(); ++i) {
    // Within one pass positions do not fall, so a step back marks the restart.
    if (pulled.positions[i] < pulled.positions[i - 1]) wrapped = true;
  }
  EXPECT_TRUE(wrapped) << "the position went back to the start";
  EXPECT_EQ(log.countOf(PlaybackState::Completed), 0);
  // Off again, the track ends once.
  wrapper->setMusicLoop(false);
  pullToTheEnd();
  EXPECT_EQ(log.countOf(PlaybackState::Completed), 1);
}

// The controls answer as for a Local track: ticks while current, one end
// report per play (Aborted for a stop), nothing open afterwards.
TEST_P(PcmOutput, TicksRunAndAStopEndsThePlayWithOneAbortedReport) {
  NotificationWindow window;
  // Atomic because the tick callable may run on a thread of the library while the test polls the
  // count.
  std::atomic<int> ticks{0};
  ASSERT_TRUE(wrapper->setTickInterval(100));
  ASSERT_EQ(wrapper->playMusic(kId, GetParam().track.format,
                               [&ticks](std::int64_t id) {
                                 if (id == kId) ++ticks;
                                 return false;
                               },
                               window.handle()),
            PlayResult::Started);
  // The 50 ms leave room for the MP3's encoder padding.
  EXPECT_NEAR(wrapper->musicLength(), GetParam().track.seconds * 1000, 50);
  // Ticks come whether the host pulls or not (a Publish track not pulled
  // stands still).
  EXPECT_TRUE(velvo_test::eventually([&ticks] { return ticks.load() >= 2; }, kHang));
  EXPECT_GT(pullFrames(480).frames, 0);
  ASSERT_TRUE(wrapper->stopMusic());
  const auto ends = window.waitFor(1, kHang);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].status, Notified::Aborted);
  // The report is waited for, as it may arrive after stopMusic has returned.
  ASSERT_TRUE(log.waitFor(PlaybackState::Stopped));
  EXPECT_EQ(wrapper->musicPosition(), 0);
  EXPECT_EQ(wrapper->musicLength(), 0);
  EXPECT_FALSE(wrapper->pauseMusic());
  std::vector<std::int16_t> chunk(960);
  EXPECT_EQ(wrapper->readMusicPcm(chunk.data(), 480, nullptr), 0);
  // Time for a second, wrong report to turn up; without the wait the count would prove little.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(window.snapshot().size(), 1u) << "one report per play";
}

TEST_P(PcmOutput, ATrackThatCannotBeDecodedFailsWithTheReason) {
  // The bytes are neither a WAV nor an MP3. They go under an id of their own, so track kId stays
  // playable for the last step.
  velvo_test::writeFile(cachePath(9, GetParam().track.format), std::string(4096, '\x5a'));
  EXPECT_EQ(wrapper->playMusic(9, GetParam().track.format, nullptr), PlayResult::Failed);
  ASSERT_TRUE(log.waitFor(PlaybackState::Failed));
  EXPECT_FALSE(log.lastError().empty());
  EXPECT_EQ(wrapper->musicPosition(), 0);
  // The next track plays.
  EXPECT_EQ(wrapper->playMusic(kId, GetParam().track.format, nullptr), PlayResult::Started);
  EXPECT_GT(pullFrames(480).frames, 0);
}

TEST_P(PcmOutput, ThePcmCallableGetsTenMillisecondChunksInPlaceOfPulls) {
  std::mutex guard;
  std::vector<int> sizes;
  std::vector<std::int64_t> positions;
  std::vector<std::int64_t> ids;
  wrapper->setPcmCallback([&](std::int64_t id, const std::int16_t*, int frames, std::int64_t positionMs) {
    std::lock_guard<std::mutex> lock(guard);
    ids.push_back(id);
    sizes.push_back(frames);
    positions.push_back(positionMs);
  });
  ASSERT_EQ(wrapper->playMusic(kId, GetParam().track.format, nullptr), PlayResult::Started);
  std::vector<std::int16_t> chunk(960);
  // Zero although the track plays: while a callable is set, pulling yields no frames.
  EXPECT_EQ(wrapper->readMusicPcm(chunk.data(), 480, nullptr), 0) << "the callable takes the PCM";
  ASSERT_TRUE(velvo_test::eventually(
      [&] {
        std::lock_guard<std::mutex> lock(guard);
        return sizes.size() >= 30;
      },
      kHang));
  // Unset before the lock is taken. The callable locks guard as well, so if this call waited for a
  // running one with guard held, neither could go on.
  wrapper->setPcmCallback(nullptr);
  std::lock_guard<std::mutex> lock(guard);
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    EXPECT_EQ(ids[i], kId);
    EXPECT_EQ(sizes[i], 480) << "chunk " << i;
    if (i > 0) {
      // Exact, without a tolerance: 480 frames at 48000 Hz are 10 ms, so a lost or repeated chunk
      // shows at once.
      EXPECT_EQ(positions[i], positions[i - 1] + 10) << "chunk " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(FormatsAndOutputs, PcmOutput,
                         ::testing::Values(Case{kWav, MusicOutput::Publish}, Case{kWav, MusicOutput::Both},
                                           Case{kMp3, MusicOutput::Publish}, Case{kMp3, MusicOutput::Both}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, hence "wavPublish" without the slash that the printed form
                           // has.
                           return std::string(info.param.track.name) + outputName(info.param.output);
                         });

// Settings and the Local output.
class PcmSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    velvo_test::setEnvironment("VELVO_AUDIO_SINK", "fakesink sync=true");
    VelvoMusicWrapper::setWorkDirectory(dir.text());
    wrapper = VelvoMusicWrapper::Create();
  }
  // A test that destroys the wrapper itself sets the pointer to null, so that it is not destroyed
  // a second time here.
  void TearDown() override { VelvoMusicWrapper::Destroy(wrapper); }
  TempDir dir;
  VelvoMusicWrapper* wrapper = nullptr;
};

TEST_F(PcmSettings, AFormatOutsideTheRangeIsRefused) {
  struct FormatCase {
    PcmFormat format;
    bool taken;
  };
  // The first two rows sit on the limits, 8000 to 48000 Hz and 1 or 2 channels; each of the others
  // breaks just one limit by a single step.
  const FormatCase cases[] = {{{8000, 1}, true},   {{48000, 2}, true}, {{7999, 2}, false},
                              {{48001, 2}, false}, {{44100, 0}, false}, {{44100, 3}, false}};
  for (const FormatCase& c : cases) {
    EXPECT_EQ(wrapper->setPcmFormat(c.format), c.taken) << c.format.sampleRate << " Hz, " << c.format.channels;
  }
  EXPECT_FALSE(wrapper->setPublishVolume(101));
  EXPECT_FALSE(wrapper->setPublishVolume(-1));
  EXPECT_TRUE(wrapper->setPublishVolume(30));
  EXPECT_EQ(wrapper->publishVolume(), 30);
}

TEST_F(PcmSettings, ALocalTrackGivesNoPcmAndAPublishTrackTakesTheFormatSet) {
  ASSERT_TRUE(writeTones(velvo_test::fromUtf8(VelvoMusicWrapperImpl::cacheFilePath(3, "wav")), 44100, {{500, 1.0}}));
  std::vector<std::int16_t> chunk(960);
  wrapper->setMusicOutput(MusicOutput::Local);
  ASSERT_EQ(wrapper->playMusic(3, "wav", nullptr), PlayResult::Started);
  // Playing for real, and still no PCM for the host.
  ASSERT_TRUE(velvo_test::eventually([this] { return wrapper->musicPosition() > 0; }));
  EXPECT_EQ(wrapper->readMusicPcm(chunk.data(), 480, nullptr), 0);
  EXPECT_GT(wrapper->musicLength(), 0);

  // The output and format chosen now hold from the next track on.
  wrapper->setMusicOutput(MusicOutput::Publish);
  ASSERT_TRUE(wrapper->setPcmFormat(PcmFormat{8000, 1}));
  EXPECT_EQ(wrapper->readMusicPcm(chunk.data(), 480, nullptr), 0) << "the Local track keeps its output";
  ASSERT_EQ(wrapper->playMusic(3, "wav", nullptr), PlayResult::Started);
  int frames = 0;
  std::vector<std::int16_t> all;
  const auto end = Clock::now() + kHang;
  StateLog log;
  wrapper->setPlaybackStateCallback(log.callable());
  while (Clock::now() < end && log.countOf(PlaybackState::Completed) == 0) {
    // 80 frames are 10 ms at 8000 Hz, and in mono a frame is one sample, so got counts both.
    const int got = wrapper->readMusicPcm(chunk.data(), 80, nullptr);
    if (got == 0) std::this_thread::sleep_for(1ms);
    all.insert(all.end(), chunk.begin(), chunk.begin() + got);
    frames += got;
  }
  // The one-second file comes to 8000 frames at the chosen rate; frames still at 44100 or 48000 Hz
  // would miss this by far.
  EXPECT_NEAR(frames, 8000, 80) << "within one 10 ms chunk";
  EXPECT_NEAR(toneFrequency(all, 1, 8000), 500.0, 2.5);
  VelvoMusicWrapper::Destroy(wrapper);
  wrapper = nullptr;
}

}  // namespace

namespace {

// Both, on GStreamer: our sound goes to a WAV file sink, so what played can be set
// beside what the host pulled. One decode feeds both branches: the same
// frames, sample for sample, and the local volume reaches the sound only.
#if !defined(_WIN32)
TEST_F(PcmSettings, BothPlaysAndPublishesTheSameFramesFromOneDecode) {
  ASSERT_TRUE(writeTones(velvo_test::fromUtf8(VelvoMusicWrapperImpl::cacheFilePath(4, "wav")), 44100, {{523, 1.0}}));
  wrapper->setMusicOutput(MusicOutput::Both);
  ASSERT_TRUE(wrapper->setPcmFormat(PcmFormat{48000, 2}));
  ASSERT_TRUE(wrapper->setPublishVolume(100));
  wrapper->setMusicLoop(false);
  // Outlive the wrapper, whose reporter may still call them.
  StateLog logs[2];
  for (int local : {100, 0}) {
    SCOPED_TRACE("local volume " + std::to_string(local));
    // One file per volume, so the second play does not overwrite the first one's sound.
    const std::filesystem::path sound = dir.path() / ("sound-" + std::to_string(local) + ".wav");
    // The sound is converted to the very format the host pulls, 16-bit stereo at 48000 Hz;
    // otherwise the two could not be compared sample by sample.
    velvo_test::setEnvironment("VELVO_AUDIO_SINK", "audioconvert ! audio/x-raw,format=S16LE,rate=48000,channels=2 "
                                                   "! wavenc ! filesink location=\"" + velvo_test::utf8(sound) + "\"");
    ASSERT_TRUE(wrapper->setMusicVolume(local));
    // A fresh log for each play: the first play's Completed would otherwise end the second loop
    // before it pulled anything.
    StateLog& log = logs[local == 100 ? 0 : 1];
    wrapper->setPlaybackStateCallback(log.callable());
    ASSERT_EQ(wrapper->playMusic(4, "wav", nullptr), PlayResult::Started);
    std::vector<std::int16_t> pulled;
    std::vector<std::int16_t> chunk(960);
    const auto end = Clock::now() + kHang;
    auto next = Clock::now();
    while (log.countOf(PlaybackState::Completed) == 0 && Clock::now() < end) {
      const int frames = wrapper->readMusicPcm(chunk.data(), 480, nullptr);
      pulled.insert(pulled.end(), chunk.begin(), chunk.begin() + 2 * frames);
      next += 10ms;
      std::this_thread::sleep_until(next);
    }
    ASSERT_EQ(log.countOf(PlaybackState::Completed), 1);
    ASSERT_TRUE(wrapper->stopMusic());  // closes the pipeline: the WAV is complete
    const std::string bytes = velvo_test::readFile(sound);
    const std::size_t data = bytes.find("data");
    ASSERT_NE(data, std::string::npos);
    // The samples follow the chunk's 4-byte name and 4-byte size. The chunk is searched for
    // because other chunks may stand before it.
    const std::size_t first = data + 8;
    ASSERT_LE(first, bytes.size());
    // The bytes go through unsigned char, since a negative char would spread its sign over the
    // higher bits. One second of this format reads 00 EE 02 00, that is 0x2EE00 = 192000 bytes.
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[data + 4])) |
                                    static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[data + 5])) << 8 |
                                    static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[data + 6])) << 16 |
                                    static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[data + 7])) << 24;
    // Checks the announced size against the file before the loop below indexes by it.
    ASSERT_LE(first + dataBytes, bytes.size());
    std::vector<std::int16_t> played(dataBytes / 2);
    for (std::size_t i = 0; i < played.size(); ++i) {
      played[i] = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[first + 2 * i]) |
                                            static_cast<unsigned char>(bytes[first + 1 + 2 * i]) << 8);
    }
    EXPECT_EQ(pulled.size(), played.size()) << "as many frames pulled as played";
    EXPECT_NEAR(toneFrequency(pulled, 2, 48000), 523.0, 523 * 0.005);
    if (local == 100) {
      EXPECT_TRUE(pulled == played) << "the host's frames are the ones that played";
    } else {
      EXPECT_EQ(rms(played), 0.0) << "the local volume silences our sound";
      EXPECT_GT(rms(pulled), 1000.0) << "and leaves the host's PCM alone";
    }
  }
  VelvoMusicWrapper::Destroy(wrapper);
  wrapper = nullptr;
}
#endif

}  // namespace
