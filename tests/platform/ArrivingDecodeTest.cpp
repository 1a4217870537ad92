// The system's decoder fed from a download while it arrives: the file is
// written by the download's own file calls, piece by piece, on a thread of
// its own, as the decoder reads it. A read that finds no bytes holds the
// decoding (never an end), the track decodes to the same frames as the
// whole file does, a failed download fails the track with its reason, and
// letting the decoder go ends its waits.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <velvomusic/host/StringConvert.h>

#include "platform/ArrivingFile.h"
#include "platform/AudioDecoder.h"
#include "platform/FileOps.h"
#include "support/Eventually.h"
#include "support/TempDir.h"
#include "support/WavWriter.h"

namespace {

namespace fs = std::filesystem;
using velvo_platform::ArrivingFile;
using velvo_platform::AudioDecoder;
using velvo_platform::AudioDecoderOptions;
using velvo_platform::DecoderRefusal;
using velvo_test::eventually;
using velvo_test::TempDir;

std::wstring wide(const fs::path& path) { return util::stringToWString(velvo_test::utf8(path)); }

// Takes every frame it is offered and notes the reports.
class CollectingSink : public velvo_platform::DecodedPcmSink {
 public:
  int offer(const std::int16_t*, int count, std::int64_t, std::uint32_t&) override {
    std::lock_guard<std::mutex> lock(mutex);
    frames += count;
    return count;
  }
  void decodedToEnd(std::uint32_t) override {
    std::lock_guard<std::mutex> lock(mutex);
    ++ends;
  }
  void soundEnded() override {
    std::lock_guard<std::mutex> lock(mutex);
    soundEnd = true;
  }
  void failed(const std::string& reason) override {
    std::lock_guard<std::mutex> lock(mutex);
    failure = reason;
  }
  void idle() override {}

  std::int64_t framesTaken() {
    std::lock_guard<std::mutex> lock(mutex);
    return frames;
  }
  int endsReported() {
    std::lock_guard<std::mutex> lock(mutex);
    return ends;
  }
  bool soundEndReported() {
    std::lock_guard<std::mutex> lock(mutex);
    return soundEnd;
  }
  std::string failureReported() {
    std::lock_guard<std::mutex> lock(mutex);
    return failure;
  }

 private:
  std::mutex mutex;
  std::int64_t frames = 0;
  int ends = 0;
  bool soundEnd = false;
  std::string failure;
};

// The download's side: writes the temporary file with the download's own
// calls and tells the ArrivingFile, as the transfer does.
class Download {
 public:
  Download(const fs::path& temporary, const fs::path& destination, std::string content)
      : temporary(temporary), destination(destination), content(std::move(content)) {
    file = velvo_platform::createFileForWriting(wide(temporary)).file;
    arriving = std::make_shared<ArrivingFile>(wide(temporary));
    arriving->setLength(static_cast<std::int64_t>(this->content.size()));
  }
  ~Download() {
    if (file != nullptr) std::fclose(file);
  }
  bool opened() const { return file != nullptr; }
  std::int64_t size() const { return static_cast<std::int64_t>(content.size()); }
  // Bytes [from, to) in pieces of 4 KB.
  void write(std::int64_t from, std::int64_t to) {
    for (std::int64_t at = from; at < to; at += 4096) {
      const std::int64_t count = std::min<std::int64_t>(4096, to - at);
      std::fseek(file, static_cast<long>(at), SEEK_SET);
      std::fwrite(content.data() + at, 1, static_cast<std::size_t>(count), file);
      std::fflush(file);
      arriving->wrote(at, count);
    }
  }
  void finish() {
    std::fclose(file);
    file = nullptr;
    const bool moved = velvo_platform::moveFileReplacing(wide(temporary), wide(destination)) ==
                       velvo_platform::FileError::None;
    arriving->finished(moved, moved ? "" : "the file could not be moved into place");
  }
  void fail(const std::string& reason) {
    std::fclose(file);
    file = nullptr;
    velvo_platform::deleteFile(wide(temporary));
    arriving->finished(false, reason);
  }

  std::shared_ptr<ArrivingFile> arriving;

 private:
  const fs::path temporary;
  const fs::path destination;
  const std::string content;
  std::FILE* file = nullptr;
};

enum class Format { Mp3, Wav };

// The track's bytes: a 10 s MP3 (160 KB) or a 2 s WAV (172 KB), both more
// than the system's source reads before it decodes.
std::string trackBytes(Format format, const fs::path& dir) {
  if (format == Format::Mp3) return velvo_test::readFile(VELVO_TEST_LONG_MP3);
  const fs::path made = dir / "made.wav";
  return velvo_test::writeWavTone(made, 2.0, 44100, 660.0) ? velvo_test::readFile(made) : std::string();
}

AudioDecoderOptions optionsFor(const fs::path& path, std::shared_ptr<ArrivingFile> arriving) {
  AudioDecoderOptions options;
  options.path = velvo_test::utf8(path);
  options.sampleRate = 48000;
  options.channels = 2;
  options.withSound = false;
  options.arriving = std::move(arriving);
  return options;
}

// How many frames the whole file decodes to, read from the disk.
std::int64_t framesOfWholeFile(const fs::path& path) {
  CollectingSink sink;
  DecoderRefusal refusal{};
  std::string reason;
  std::unique_ptr<AudioDecoder> decoder =
      velvo_platform::openAudioDecoder(optionsFor(path, nullptr), sink, refusal, reason);
  if (!decoder) {
    ADD_FAILURE() << "the whole file does not decode: " << reason;
    return -1;
  }
  EXPECT_TRUE(eventually([&] { return sink.endsReported() > 0; }));
  return sink.framesTaken();
}

const char* name(Format format) { return format == Format::Mp3 ? "mp3" : "wav"; }

TEST(ArrivingDecode, TheTrackWaitsForItsBytesAndDecodesToItsRealEnd) {
  const struct {
    Format format;
    bool tailFirst;
  } cases[] = {{Format::Mp3, true}, {Format::Mp3, false}, {Format::Wav, true}, {Format::Wav, false}};
  for (const auto& c : cases) {
    const std::string label = std::string(name(c.format)) + (c.tailFirst ? ", the tail first" : ", from the start");
    TempDir dir;
    const std::string content = trackBytes(c.format, dir.path());
    ASSERT_FALSE(content.empty()) << label;
    const fs::path destination = dir.path() / (std::string("7.") + name(c.format));
    const fs::path reference = dir.path() / (std::string("reference.") + name(c.format));
    velvo_test::writeFile(reference, content);
    const std::int64_t expected = framesOfWholeFile(reference);

    Download download(dir.path() / (destination.filename().string() + ".tempfile"), destination, content);
    ASSERT_TRUE(download.opened()) << label;
    // The bytes this system's decoder reads at the end first.
    const std::int64_t tail =
        c.tailFirst ? std::min<std::int64_t>(velvo_platform::tailBytesFirst(name(c.format)), download.size()) : 0;
    const std::int64_t middle = download.size() * 7 / 10;
    CollectingSink sink;
    int endsWhileWaiting = -1;
    std::int64_t framesWhileWaiting = -1;
    std::thread writer([&] {
      download.write(download.size() - tail, download.size());
      download.write(0, middle);
      // The decoder runs out of bytes and waits for the rest; no end yet.
      // With the tail first, it has decoded what came before.
      if (eventually([&] { return download.arriving->isWaiting() && (tail == 0 || sink.framesTaken() > 0); })) {
        endsWhileWaiting = sink.endsReported();
        framesWhileWaiting = sink.framesTaken();
      }
      download.write(middle, download.size() - tail);
      download.finish();
    });
    DecoderRefusal refusal{};
    std::string reason;
    std::unique_ptr<AudioDecoder> decoder = velvo_platform::openAudioDecoder(
        optionsFor(destination, download.arriving), sink, refusal, reason);
    EXPECT_NE(decoder, nullptr) << label << ": " << reason;
    if (!decoder) download.arriving->cancelReads();  // the writer waits no more
    if (decoder) {
      EXPECT_TRUE(eventually([&] { return sink.endsReported() > 0 || !sink.failureReported().empty(); }))
          << label;
    }
    writer.join();
    EXPECT_EQ(endsWhileWaiting, 0) << label << ": the decoder never waited for the rest, or ended";
    if (tail > 0) {
      EXPECT_GT(framesWhileWaiting, 0) << label << ": nothing decoded before the rest came";
    }
    EXPECT_EQ(sink.failureReported(), "") << label;
    EXPECT_EQ(sink.endsReported(), 1) << label;
    EXPECT_EQ(sink.framesTaken(), expected) << label;
    EXPECT_GT(decoder ? decoder->lengthMs() : 0, 1500) << label;
    decoder.reset();
    EXPECT_EQ(velvo_test::readFile(destination), content) << label;
  }
}

TEST(ArrivingDecode, AFailedDownloadFailsTheTrackWithItsReason) {
  for (Format format : {Format::Mp3, Format::Wav}) {
    TempDir dir;
    const std::string content = trackBytes(format, dir.path());
    ASSERT_FALSE(content.empty()) << name(format);
    const fs::path destination = dir.path() / (std::string("7.") + name(format));
    Download download(dir.path() / (destination.filename().string() + ".tempfile"), destination, content);
    ASSERT_TRUE(download.opened()) << name(format);
    std::thread writer([&] {
      download.write(download.size() - 4096, download.size());
      download.write(0, download.size() / 3);
      eventually([&] { return download.arriving->isWaiting(); });
      download.fail("the connection dropped");
    });
    CollectingSink sink;
    DecoderRefusal refusal{};
    std::string reason;
    std::unique_ptr<AudioDecoder> decoder =
        velvo_platform::openAudioDecoder(optionsFor(destination, download.arriving), sink, refusal, reason);
    if (decoder) {
      EXPECT_TRUE(eventually([&] { return !sink.failureReported().empty(); })) << name(format);
      reason = sink.failureReported();
    }
    writer.join();
    EXPECT_EQ(reason, "the connection dropped") << name(format);
    EXPECT_EQ(sink.endsReported(), 0) << name(format);
    decoder.reset();
    EXPECT_FALSE(fs::exists(destination)) << name(format);
  }
}

TEST(ArrivingDecode, LettingTheDecoderGoEndsItsWait) {
  TempDir dir;
  const std::string content = trackBytes(Format::Wav, dir.path());
  ASSERT_FALSE(content.empty());
  const fs::path destination = dir.path() / "7.wav";
  Download download(dir.path() / "7.wav.tempfile", destination, content);
  ASSERT_TRUE(download.opened());
  // The system's source reads a part of the track before it opens (under
  // Wine its first 64 KB or so); more than that is there.
  download.write(download.size() - 4096, download.size());
  download.write(0, download.size() * 6 / 10);
  CollectingSink sink;
  DecoderRefusal refusal{};
  std::string reason;
  std::unique_ptr<AudioDecoder> decoder =
      velvo_platform::openAudioDecoder(optionsFor(destination, download.arriving), sink, refusal, reason);
  ASSERT_NE(decoder, nullptr) << reason;
  ASSERT_TRUE(eventually([&] { return download.arriving->isWaiting(); }));
  decoder.reset();  // returns: its reads were cancelled
  EXPECT_FALSE(download.arriving->isWaiting());
  EXPECT_EQ(sink.endsReported(), 0);
  EXPECT_EQ(sink.failureReported(), "");
  download.finish();
}

// Our own sound (a streamed track in the local output): it plays what
// arrives, holds while the bytes do not, and ends at the track's end.
TEST(ArrivingDecode, TheSoundPlaysOnAcrossAWaitToTheEnd) {
  TempDir dir;
  const fs::path made = dir.path() / "made.wav";
  ASSERT_TRUE(velvo_test::writeWavTone(made, 2.0, 44100, 660.0));
  const std::string content = velvo_test::readFile(made);
  const fs::path destination = dir.path() / "7.wav";
  Download download(dir.path() / "7.wav.tempfile", destination, content);
  ASSERT_TRUE(download.opened());
  download.write(download.size() - 4096, download.size());
  download.write(0, download.size() * 6 / 10);
  AudioDecoderOptions options = optionsFor(destination, download.arriving);
  options.withSound = true;
  CollectingSink sink;
  DecoderRefusal refusal{};
  std::string reason;
  std::unique_ptr<AudioDecoder> decoder = velvo_platform::openAudioDecoder(options, sink, refusal, reason);
  ASSERT_NE(decoder, nullptr) << reason;
  decoder->setSoundRunning(true);
  ASSERT_TRUE(eventually([&] { return download.arriving->isWaiting(); }));
  EXPECT_FALSE(sink.soundEndReported());
  download.write(download.size() * 6 / 10, download.size() - 4096);
  download.finish();
  EXPECT_TRUE(eventually([&] { return sink.soundEndReported(); }));
  EXPECT_EQ(sink.failureReported(), "");
  EXPECT_GE(decoder->soundPositionMs(), 1900);
}

}  // namespace
