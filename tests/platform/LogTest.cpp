// The library's log: its routes, their levels and the two files taking turns.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Log.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using velvo_platform::logEnabled;
using velvo_platform::logLine;
using velvo_platform::setLogCallback;
using velvo_platform::setLogFile;

// Ends both routes on every way out of a test.
struct LogOff {
  LogOff() { off(); }
  ~LogOff() { off(); }
  static void off() {
    setLogCallback(LogLevel::Error, LogCallback());
    setLogFile(std::string(), 0, LogLevel::Error);
  }
};

std::vector<std::string> linesOf(const fs::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(Log, IsOffUntilARouteIsSet) {
  LogOff off;
  for (LogLevel level : {LogLevel::Error, LogLevel::Warning, LogLevel::Info, LogLevel::Debug}) {
    EXPECT_FALSE(logEnabled(level)) << static_cast<int>(level);
  }
}

TEST(Log, EachRouteGetsItsLevelAndTheMoreSevere) {
  LogOff off;
  velvo_test::TempDir dir;
  const fs::path file = dir.path() / "velvo.log";
  std::vector<std::string> seen;
  setLogCallback(LogLevel::Warning, [&seen](LogLevel level, const char* area, const char* text) {
    seen.push_back(std::string(velvo_platform::logLevelName(level)) + " " + area + " " + text);
  });
  ASSERT_TRUE(setLogFile(velvo_test::utf8(file), 1 << 20, LogLevel::Debug));
  EXPECT_TRUE(logEnabled(LogLevel::Debug));
  logLine(LogLevel::Error, "http", "one");
  logLine(LogLevel::Warning, "player", "two");
  logLine(LogLevel::Info, "service", "three");
  logLine(LogLevel::Debug, "http", "four");
  EXPECT_EQ(seen, (std::vector<std::string>{"error http one", "warning player two"}));
  const auto lines = linesOf(file);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(lines[0].find("Z error http: one"), std::string::npos) << lines[0];
  EXPECT_NE(lines[3].find("Z debug http: four"), std::string::npos) << lines[3];

  // Ending one route leaves the other with its own level.
  setLogFile(std::string(), 0, LogLevel::Debug);
  EXPECT_FALSE(logEnabled(LogLevel::Info));
  EXPECT_TRUE(logEnabled(LogLevel::Warning));
  setLogCallback(LogLevel::Debug, LogCallback());
  EXPECT_FALSE(logEnabled(LogLevel::Error));
}

TEST(Log, ACallableThatThrowsLosesOnlyItsLine) {
  LogOff off;
  int calls = 0;
  setLogCallback(LogLevel::Info, [&calls](LogLevel, const char*, const char*) {
    ++calls;
    throw std::runtime_error("host");
  });
  logLine(LogLevel::Info, "http", "one");
  logLine(LogLevel::Info, "http", "two");
  EXPECT_EQ(calls, 2);
}

// 100,000 lines through a file of 64 KiB: the two files never hold more
// than twice that, the newest lines are kept whole and in order, and the
// older ones went.
TEST(Log, TwoFilesTakeTurnsWithinTwiceTheLimit) {
  LogOff off;
  velvo_test::TempDir dir;
  const fs::path file = dir.path() / "velvo.log";
  const fs::path older = dir.path() / "velvo.log.1";
  velvo_test::writeFile(file, "what an earlier run left\n");
  constexpr std::int64_t kMax = 64 * 1024;
  ASSERT_TRUE(setLogFile(velvo_test::utf8(file), kMax, LogLevel::Info));
  EXPECT_EQ(velvo_test::readFile(older), "what an earlier run left\n") << "the earlier file is kept once";
  std::uintmax_t most = 0;
  constexpr int kLines = 100000;
  for (int i = 0; i < kLines; ++i) {
    logLine(LogLevel::Info, "test", "line " + std::to_string(i));
    if (i % 997 == 0) {
      const std::uintmax_t both = fs::file_size(file) + (fs::exists(older) ? fs::file_size(older) : 0);
      if (both > most) most = both;
    }
  }
  const std::uintmax_t first = fs::file_size(file);
  const std::uintmax_t second = fs::file_size(older);
  EXPECT_LE(first, static_cast<std::uintmax_t>(kMax));
  EXPECT_LE(second, static_cast<std::uintmax_t>(kMax));
  EXPECT_LE(most, static_cast<std::uintmax_t>(2 * kMax));
  EXPECT_GT(second, static_cast<std::uintmax_t>(kMax / 2)) << "the older file was full when it was turned";
  std::vector<std::string> lines = linesOf(older);
  for (const std::string& line : linesOf(file)) lines.push_back(line);
  ASSERT_FALSE(lines.empty());
  // Whole lines, in order, ending with the last one written.
  const auto numberOf = [](const std::string& line) {
    const auto at = line.find("info test: line ");
    return at == std::string::npos ? -1 : std::stoi(line.substr(at + 16));
  };
  EXPECT_EQ(numberOf(lines.back()), kLines - 1);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    ASSERT_EQ(numberOf(lines[i]), numberOf(lines[i - 1]) + 1) << lines[i - 1] << " / " << lines[i];
  }
  EXPECT_GT(numberOf(lines.front()), 0) << "the older lines went";
  std::printf("log file after %d lines: %ju + %ju bytes on disk, maxBytes %lld\n", kLines,
              static_cast<std::uintmax_t>(first), static_cast<std::uintmax_t>(second),
              static_cast<long long>(kMax));
}

TEST(Log, ALineLongerThanTheLimitIsCutToFit) {
  LogOff off;
  velvo_test::TempDir dir;
  const fs::path file = dir.path() / "velvo.log";
  ASSERT_TRUE(setLogFile(velvo_test::utf8(file), 100, LogLevel::Info));
  logLine(LogLevel::Info, "test", std::string(500, 'x'));
  EXPECT_EQ(fs::file_size(file), 100u);
  EXPECT_EQ(velvo_test::readFile(file).back(), '\n');
}

TEST(Log, AFileThatCannotBeMadeEndsTheRoute) {
  LogOff off;
  velvo_test::TempDir dir;
  EXPECT_FALSE(setLogFile(velvo_test::utf8(dir.path() / "missing" / "velvo.log"), 4096, LogLevel::Info));
  EXPECT_FALSE(logEnabled(LogLevel::Error));
  EXPECT_FALSE(setLogFile(velvo_test::utf8(dir.path() / "velvo.log"), 0, LogLevel::Info));
  EXPECT_FALSE(logEnabled(LogLevel::Error));
}

// Writers on several threads while the routes change under them.
TEST(Log, LinesAndRouteChangesFromManyThreads) {
  LogOff off;
  velvo_test::TempDir dir;
  std::atomic<int> received{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&stop] {
      while (!stop.load()) {
        if (logEnabled(LogLevel::Info)) logLine(LogLevel::Info, "test", "busy");
      }
    });
  }
  for (int round = 0; round < 50; ++round) {
    setLogCallback(LogLevel::Info, [&received](LogLevel, const char*, const char*) { ++received; });
    setLogFile(velvo_test::utf8(dir.path() / "velvo.log"), 2048, LogLevel::Info);
    std::this_thread::yield();
    setLogCallback(LogLevel::Info, LogCallback());
  }
  stop = true;
  for (std::thread& writer : writers) writer.join();
  EXPECT_LE(fs::file_size(dir.path() / "velvo.log"), 2048u);
}

}  // namespace
