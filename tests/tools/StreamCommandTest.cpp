// velvo-music play --stream against a velvo-gateway process that serves its
// track files slower than they play, as a user runs them: the track plays
// while it downloads, its status line shows the time buffered ahead, and
// the cache ends with the served file or nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CommandLineFixture.h"

namespace {

using velvo_test::CliRun;
using velvo_test::GatewayProcess;
using velvo_test::TempDir;
using velvo_test::readFile;

namespace fs = std::filesystem;

class StreamCommand : public ::testing::Test {
 protected:
  CliRun run(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--work-dir", work.path().string()});
    return velvo_test::runCli(arguments, velvo_test::clientEnvironment(gateway));
  }
  fs::path music() const { return work.path() / "music"; }

  // 20 KiB/s: half the rate the demo's WAV tracks play at (22,050 Hz mono,
  // 16 bits), so the player catches up with the bytes.
  GatewayProcess gateway{{"--media-rate", "20"}};
  TempDir work;
};

TEST_F(StreamCommand, PlaysWhileItDownloadsAndLeavesTheServedFile) {
  const std::string served = gateway.fetch("/media/1010.wav");
  ASSERT_FALSE(served.empty());
  const fs::path pcm = work.path() / "pulled.wav";
  const CliRun result =
      run({"play", "1010", "--stream", "--format", "wav", "--output", "publish", "--pcm-file", pcm.string()});
  ASSERT_EQ(result.exitCode, 0) << describe(result);
  const auto lines = velvo_test::linesOf(result.out);
  ASSERT_GE(lines.size(), 2u) << result.out;
  bool downloadingShown = false;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    EXPECT_EQ(lines[i].rfind("playing 1010: ", 0), 0u);
    EXPECT_NE(lines[i].find(" buffered"), std::string::npos);
    downloadingShown = downloadingShown || lines[i].find("% downloaded") != std::string::npos;
  }
  // The file takes about five seconds to arrive, the lines come four times
  // a second.
  EXPECT_TRUE(downloadingShown) << result.out;
  EXPECT_EQ(lines.back().rfind("played to the end 1010 at 2.4 s of 2.4 s", 0), 0u) << lines.back();
  EXPECT_TRUE(readFile(music() / "1010.wav") == served) << "the cache file is not the served file";
  EXPECT_FALSE(fs::exists(music() / "1010.wav.tempfile"));
  // The whole track was heard: 2.4 s at 48 kHz, stereo, 16 bits, after the header.
  EXPECT_NEAR(static_cast<double>(fs::file_size(pcm)), 44 + 2.4 * 48000 * 4, 0.1 * 48000 * 4);

  // Cached now: --stream just plays it, without a download.
  const CliRun again = run({"--json", "play", "1010", "--stream", "--output", "publish"});
  ASSERT_EQ(again.exitCode, 0) << describe(again);
  const Json::Value document = again.json();
  EXPECT_EQ(document["outcome"].asString(), "played to the end");
  EXPECT_TRUE(document["alreadyCached"].asBool()) << again.out;
  EXPECT_TRUE(readFile(music() / "1010.wav") == served);
}

TEST_F(StreamCommand, StoppedOrFailedStreamLeavesNoFile) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int exitCode;
    const char* lastLine;  // the start of standard output's last line
    const char* error;     // the start of standard error
    const char* file;      // the cache file that must not be there
  } const cases[] = {
      // 3.6 s of audio take about eight seconds to arrive.
      {"stopped by --seconds while it downloads",
       {"play", "1008", "--stream", "--format", "wav", "--output", "publish", "--seconds", "1"},
       0,
       "stopped 1008 at ",
       "",
       "1008.wav"},
      {"a track the service does not have",
       {"play", "55", "--stream", "--format", "wav", "--output", "publish"},
       1,
       "",
       "velvo-music: play failed: code ",
       "55.wav"},
      {"no format for a track not cached",
       {"play", "1004", "--stream", "--output", "publish"},
       1,
       "",
       "velvo-music: play failed: track 1004 is not cached: --stream needs --format",
       "1004.wav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CliRun result = run(c.arguments);
    EXPECT_EQ(result.exitCode, c.exitCode) << describe(result);
    if (*c.lastLine != '\0') {
      const auto lines = velvo_test::linesOf(result.out);
      ASSERT_FALSE(lines.empty()) << describe(result);
      EXPECT_EQ(lines.back().rfind(c.lastLine, 0), 0u) << lines.back();
    }
    EXPECT_EQ(result.err.rfind(c.error, 0), 0u) << result.err;
    EXPECT_FALSE(fs::exists(music() / c.file));
    EXPECT_FALSE(fs::exists(music() / (std::string(c.file) + ".tempfile")));
  }
}

TEST_F(StreamCommand, DownloadArgumentsNeedStream) {
  for (const char* option : {"--user-pin", "--pin-type", "--ip"}) {
    SCOPED_TRACE(option);
    const CliRun result = run({"play", "1004", "--format", "wav", option, "1"});
    EXPECT_EQ(result.exitCode, 2) << describe(result);
    EXPECT_NE(result.err.find("--stream"), std::string::npos) << result.err;
  }
}

}  // namespace
