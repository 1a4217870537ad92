// A download whose connection drops goes on from the bytes it kept, when
// the server allows it, and otherwise fails as before. The server is the
// faulty peer, answering ranges (or not) as each case needs.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <memory>
#include <thread>

#include <velvomusic/host/StringConvert.h>

#include "http/FileRequest.h"
#include "platform/ArrivingFile.h"
#include "support/FaultyHttpPeer.h"
#include "support/TempDir.h"

namespace {

using velvo_test::FaultyHttpPeer;
using velvo_test::PeerFault;
using velvo_test::PeerReply;
using velvo_test::PeerRequest;
using velvo_test::readFile;
using velvo_test::writeFile;

constexpr std::size_t kSize = 1024 * 1024;

std::string makeContent(std::size_t size, unsigned salt) {
  std::string content(size, '\0');
  for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>((i * 131 + i / 509 + salt) % 251);
  return content;
}

// One version of the served file and the validators the server names.
struct Version {
  std::string content;
  std::string tag;       // ETag; empty: none sent
  std::string modified;  // Last-Modified; empty: none sent
};

// How the server takes a range request.
enum class Ranges {
  Honoured,        // the rest of the same version (206), else the whole file
  Ignored,         // the whole file (200), always
  IfRangeIgnored,  // the rest of whatever version it now serves (206)
  WrongStart,      // a 206 that starts halfway to the byte asked for
  Overrun,         // a 206 of the rest that runs on past the range it names
};

// The server's answer to one request, in order of arrival.
struct Turn {
  PeerFault fault = PeerFault::None;
  double cut = 0.5;  // of the body this answer sends
  int version = 0;   // which version of the file it serves
  std::chrono::milliseconds delay{0};
};

// Serves one file over the faulty peer: the n-th request gets the n-th
// turn (the last one repeats), answered as `ranges` says.
class RangeServer {
 public:
  // `lowerCase`: header names as HTTP/2 sends them.
  RangeServer(std::vector<Version> versions, std::vector<Turn> turns, Ranges ranges, bool announcesRanges,
              bool lowerCase = false)
      : versions(std::move(versions)),
        turns(std::move(turns)),
        ranges(ranges),
        announcesRanges(announcesRanges),
        lowerCase(lowerCase),
        peer([this](const PeerRequest& request) { return answer(request); }) {}

  std::string url() const { return peer.url("/media/7.mp3"); }
  std::vector<PeerRequest> requests() const { return peer.requests(); }

 private:
  PeerReply answer(const PeerRequest& request) {
    const std::size_t index = std::min<std::size_t>(next++, turns.size() - 1);
    const Turn& turn = turns[index];
    const Version& version = versions[static_cast<std::size_t>(turn.version)];
    PeerReply reply{turn.fault, 200, version.content, turn.cut, turn.delay, {}};
    if (announcesRanges) reply.headers.push_back("Accept-Ranges: bytes");
    if (!version.tag.empty()) reply.headers.push_back("ETag: " + version.tag);
    if (!version.modified.empty()) reply.headers.push_back("Last-Modified: " + version.modified);
    const std::string range = request.header("Range");
    if (range.rfind("bytes=", 0) != 0 || ranges == Ranges::Ignored) return lowered(reply);
    const std::string guard = request.header("If-Range");
    const bool sameVersion = guard.empty() || guard == version.tag || guard == version.modified;
    if (ranges == Ranges::Honoured && !sameVersion) return lowered(reply);
    std::size_t from = std::stoul(range.substr(6));
    if (ranges == Ranges::WrongStart) from /= 2;
    if (from >= version.content.size()) {
      reply.status = 416;
      reply.body.clear();
      reply.headers.push_back("Content-Range: bytes */" + std::to_string(version.content.size()));
      return lowered(reply);
    }
    reply.status = 206;
    reply.body = version.content.substr(from);
    if (ranges == Ranges::Overrun) reply.body += version.content.substr(0, 1000);
    reply.headers.push_back("Content-Range: bytes " + std::to_string(from) + "-" +
                            std::to_string(version.content.size() - 1) + "/" +
                            std::to_string(version.content.size()));
    return lowered(reply);
  }

  PeerReply lowered(PeerReply reply) const {
    if (!lowerCase) return reply;
    for (std::string& line : reply.headers) {
      for (std::size_t i = 0; i < line.size() && line[i] != ':'; ++i) {
        line[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(line[i])));
      }
    }
    return reply;
  }

  const std::vector<Version> versions;
  const std::vector<Turn> turns;
  const Ranges ranges;
  const bool announcesRanges;
  const bool lowerCase;
  std::atomic<std::size_t> next{0};
  FaultyHttpPeer peer;
};

// What a download reported, and whether its progress only ever rose.
struct Outcome {
  std::vector<int> percents;
  int completions = 0;
  bool success = false;
  int code = 0;
};

Outcome download(const std::string& url, const std::string& path, int timeout = 0) {
  Outcome outcome;
  HttpUtils::FileRequest request(7, url, path);
  request.timeout = timeout;
  request.onProgress = [&outcome](std::int64_t, int percent) { outcome.percents.push_back(percent); };
  request.onComplete = [&outcome](std::int64_t, bool success, int code, const std::string&) {
    ++outcome.completions;
    outcome.success = success;
    outcome.code = code;
  };
  request.perform();
  return outcome;
}

void expectRising(const std::vector<int>& percents) {
  for (std::size_t i = 1; i < percents.size(); ++i) {
    EXPECT_GT(percents[i], percents[i - 1]) << "report " << i << " went back or repeated";
  }
}

// A cut somewhere in the body, drawn afresh each run; the trace names it.
double drawnCut() {
  static std::mt19937 draw{std::random_device{}()};
  return std::uniform_real_distribution<double>(0.05, 0.95)(draw);
}

const std::string kTag = "\"v1-5f3a\"";
const std::string kOtherTag = "\"v2-77c1\"";
const std::string kDate = "Tue, 22 Dec 2026 10:00:00 GMT";
const std::string kOtherDate = "Wed, 23 Dec 2026 08:30:00 GMT";

class DownloadResume : public ::testing::Test {
 protected:
  const std::string first = makeContent(kSize, 0);
  const std::string second = makeContent(kSize, 97);  // the file after it changed
  const std::string oddSized = makeContent(132344, 5);
  velvo_test::TempDir dir;
  const std::string path = dir.slashed() + "7.mp3";
};

TEST_F(DownloadResume, DroppedDownloadGoesOnAndEndsWithTheServedFile) {
  const double cut = drawnCut();
  SCOPED_TRACE("first answer cut at " + std::to_string(cut));
  struct Case {
    const char* name;
    std::vector<Version> versions;
    std::vector<Turn> turns;
    Ranges ranges;
    bool lowerCase;
    // Per request after the first: whether it asks for the rest (true) or
    // for the whole file again, and with which If-Range.
    std::vector<bool> continues;
    std::string guard;
    int served;  // the version the cache file must hold
    // Where given, the Range of each request after the first.
    std::vector<std::string> asked = {};
  } const cases[] = {
      {"closed, ETag",
       {{first, kTag, ""}},
       {{PeerFault::CloseInBody, cut}, {}},
       Ranges::Honoured,
       false,
       {true},
       kTag,
       0},
      {"header names in lower case",
       {{first, kTag, ""}},
       {{PeerFault::CloseInBody, cut}, {}},
       Ranges::Honoured,
       true,
       {true},
       kTag,
       0},
      {"reset, Last-Modified alone",
       {{first, "", kDate}},
       {{PeerFault::ResetInBody, cut}, {}},
       Ranges::Honoured,
       false,
       {true},
       kDate,
       0},
      {"continuation closed in its head, then in its body",
       {{first, kTag, ""}},
       {{PeerFault::CloseInBody, cut}, {PeerFault::CloseInHead}, {PeerFault::ResetInBody, 0.3}, {}},
       Ranges::Honoured,
       false,
       {true, true, true},
       kTag,
       0},
      {"server sends the whole file again",
       {{first, kTag, ""}},
       {{PeerFault::CloseInBody, cut}, {}},
       Ranges::Ignored,
       false,
       {true},
       kTag,
       0},
      {"whole file again, twice",
       {{first, kTag, ""}},
       {{PeerFault::CloseInBody, 0.9}, {PeerFault::CloseInBody, 0.2}, {}},
       Ranges::Ignored,
       false,
       {true, true},
       kTag,
       0},
      {"file changed, If-Range honoured",
       {{first, kTag, ""}, {second, kOtherTag, ""}},
       {{PeerFault::CloseInBody, cut}, {PeerFault::None, 0.5, 1}},
       Ranges::Honoured,
       false,
       {true},
       kTag,
       1},
      {"file changed, If-Range ignored",
       {{first, kTag, ""}, {second, kOtherTag, ""}},
       {{PeerFault::CloseInBody, cut}, {PeerFault::None, 0.5, 1}},
       Ranges::IfRangeIgnored,
       false,
       {true, false},
       kTag,
       1},
      {"continuation starts elsewhere",
       {{first, kTag, ""}},
       {{PeerFault::CloseInBody, cut}, {}},
       Ranges::WrongStart,
       false,
       {true, false},
       kTag,
       0},
      // A 206 whose length ends it before the last byte of its range, or
      // that closes early without a length, is a drop: the rest is asked
      // for again.
      {"continuation short by its length",
       {{first, kTag, ""}},
       {{PeerFault::CloseInBody, cut}, {PeerFault::Truncated, 0.5}, {}},
       Ranges::Honoured,
       false,
       {true, true},
       kTag,
       0},
      {"continuation short, closed without a length",
       {{first, kTag, ""}},
       {{PeerFault::CloseInBody, cut}, {PeerFault::CloseWithoutLength, 0.5}, {}},
       Ranges::Honoured,
       false,
       {true, true},
       kTag,
       0},
      // 132,344 bytes dropped at 50,000; the continuation brings 41,172
      // of the 82,344 its Content-Range names.
      {"132,344 bytes, continuation short by its length",
       {{oddSized, kTag, ""}},
       {{PeerFault::CloseInBody, 50000.5 / 132344}, {PeerFault::Truncated, 0.5}, {}},
       Ranges::Honoured,
       false,
       {true, true},
       kTag,
       0,
       {"bytes=50000-", "bytes=91172-"}},
      {"132,344 bytes, continuation short, closed without a length",
       {{oddSized, kTag, ""}},
       {{PeerFault::CloseInBody, 50000.5 / 132344}, {PeerFault::CloseWithoutLength, 0.5}, {}},
       Ranges::Honoured,
       false,
       {true, true},
       kTag,
       0,
       {"bytes=50000-", "bytes=91172-"}},
      // A 206 whose body runs on past the last byte of its Content-Range
      // (its Content-Length counts the extra bytes): nothing past the
      // range is written; the answer is dropped and the file starts over.
      {"continuation runs past its range",
       {{first, kTag, ""}},
       {{PeerFault::CloseInBody, cut}, {}},
       Ranges::Overrun,
       false,
       {true, false},
       kTag,
       0},
      // A 206 of other bytes: not appended, the file starts over.
      {"continuation without the first answer's ETag",
       {{first, kTag, ""}, {second, "", ""}},
       {{PeerFault::CloseInBody, cut}, {PeerFault::None, 0.5, 1}, {}},
       Ranges::IfRangeIgnored,
       false,
       {true, false},
       kTag,
       0},
      {"continuation with the ETag but another Last-Modified",
       {{first, kTag, kDate}, {second, kTag, kOtherDate}},
       {{PeerFault::CloseInBody, cut}, {PeerFault::None, 0.5, 1}, {}},
       Ranges::IfRangeIgnored,
       false,
       {true, false},
       kTag,
       0},
      {"continuation naming an ETag the first answer had not",
       {{first, "", kDate}, {second, kOtherTag, kDate}},
       {{PeerFault::CloseInBody, cut}, {PeerFault::None, 0.5, 1}, {}},
       Ranges::IfRangeIgnored,
       false,
       {true, false},
       kDate,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(path, "previous track");
    RangeServer server(c.versions, c.turns, c.ranges, true, c.lowerCase);
    const Outcome outcome = download(server.url(), path);

    EXPECT_EQ(outcome.completions, 1);
    EXPECT_TRUE(outcome.success);
    EXPECT_EQ(outcome.code, 0);
    ASSERT_FALSE(outcome.percents.empty());
    EXPECT_EQ(outcome.percents.back(), 100);
    expectRising(outcome.percents);
    EXPECT_TRUE(readFile(path) == c.versions[static_cast<std::size_t>(c.served)].content)
        << "the cache file is not the served file";
    EXPECT_FALSE(std::filesystem::exists(path + ".tempfile"));

    const std::vector<PeerRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), c.continues.size() + 1);
    EXPECT_EQ(requests[0].header("Range"), "");
    EXPECT_EQ(requests[0].header("If-Range"), "");
    for (std::size_t i = 1; i < requests.size(); ++i) {
      EXPECT_EQ(requests[i].header("Connection"), "close") << "request " << i;
      EXPECT_EQ(requests[i].path, "/media/7.mp3") << "request " << i;
      if (!c.asked.empty()) {
        EXPECT_EQ(requests[i].header("Range"), c.asked[i - 1]) << "request " << i;
      }
      if (c.continues[i - 1]) {
        const std::string range = requests[i].header("Range");
        ASSERT_EQ(range.rfind("bytes=", 0), 0u) << "request " << i << ": " << range;
        EXPECT_GT(std::stoul(range.substr(6)), 0u) << "request " << i;
        EXPECT_EQ(range.back(), '-') << "request " << i << ": the rest of the file";
        EXPECT_EQ(requests[i].header("If-Range"), c.guard) << "request " << i;
      } else {
        EXPECT_EQ(requests[i].header("Range"), "") << "request " << i << " starts over";
        EXPECT_EQ(requests[i].header("If-Range"), "") << "request " << i;
      }
    }
  }
}

TEST_F(DownloadResume, ContinuationStartsAtTheBytesKept) {
  const double cut = drawnCut();
  SCOPED_TRACE("cut at " + std::to_string(cut));
  RangeServer server({{first, kTag, ""}}, {{PeerFault::CloseInBody, cut}, {}}, Ranges::Honoured, true);
  const Outcome outcome = download(server.url(), path);
  ASSERT_TRUE(outcome.success);
  const std::vector<PeerRequest> requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  // The peer sent exactly this many bytes before it closed.
  const auto sent = static_cast<std::size_t>(static_cast<double>(kSize) * cut);
  EXPECT_EQ(requests[1].header("Range"), "bytes=" + std::to_string(sent) + "-");
}

// Progress stays a share of the whole file across a drop: each report of
// the continuation counts the bytes kept before it, so it matches what the
// temporary file holds at that moment (less what the stream still buffers).
TEST_F(DownloadResume, ProgressOfAContinuationIsAShareOfTheWholeFile) {
  RangeServer server({{first, kTag, ""}}, {{PeerFault::CloseInBody, 0.4}, {PeerFault::Slow}}, Ranges::Honoured,
                     true);
  const std::string temporary = path + ".tempfile";
  struct Report {
    int percent;
    std::uintmax_t onDisk;
  };
  std::vector<Report> reports;
  bool ok = false;
  HttpUtils::FileRequest request(7, server.url(), path);
  request.onProgress = [&](std::int64_t, int percent) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(temporary, error);
    reports.push_back({percent, error ? 0 : size});
  };
  request.onComplete = [&](std::int64_t, bool success, int, const std::string&) { ok = success; };
  request.perform();
  ASSERT_TRUE(ok) << "code " << request.code;
  ASSERT_EQ(server.requests().size(), 2u);

  constexpr std::uintmax_t kBuffered = 64 * 1024;  // at most, held by the stream
  int afterTheDrop = 0;
  for (const Report& report : reports) {
    if (report.percent == 100 && report.onDisk == 0) continue;  // the file was moved already
    SCOPED_TRACE(std::to_string(report.percent) + "% with " + std::to_string(report.onDisk) + " bytes on disk");
    EXPECT_GE(report.percent, static_cast<int>(report.onDisk * 100 / kSize));
    EXPECT_LE(report.percent, static_cast<int>((report.onDisk + kBuffered) * 100 / kSize) + 1);
    if (report.percent > 40 && report.percent < 100) ++afterTheDrop;
  }
  EXPECT_GE(afterTheDrop, 2) << "the continuation reported too little to judge";
  std::vector<int> percents;
  for (const Report& report : reports) percents.push_back(report.percent);
  expectRising(percents);
}

// The continuation asks the address the first request reached after its
// redirect, not the one it started from.
TEST_F(DownloadResume, ContinuationGoesWhereTheRedirectLed) {
  FaultyHttpPeer peer([this](const PeerRequest& request) {
    if (request.path == "/start") return PeerReply{PeerFault::None, 302, "", 0.5, {}, {"Location: /media/7.mp3"}};
    const std::vector<std::string> validators{"Accept-Ranges: bytes", "ETag: " + kTag};
    const std::string range = request.header("Range");
    if (range.empty()) return PeerReply{PeerFault::CloseInBody, 200, first, 0.6, {}, validators};
    const std::size_t from = std::stoul(range.substr(6));
    PeerReply rest{PeerFault::None, 206, first.substr(from), 0.5, {}, validators};
    rest.headers.push_back("Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(kSize - 1) + "/" +
                           std::to_string(kSize));
    return rest;
  });
  writeFile(path, "previous track");
  const Outcome outcome = download(peer.url("/start"), path);
  EXPECT_EQ(outcome.completions, 1);
  EXPECT_TRUE(outcome.success) << "code " << outcome.code;
  EXPECT_TRUE(readFile(path) == first) << "the cache file is not the served file";
  const std::vector<PeerRequest> requests = peer.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].path, "/start");
  EXPECT_EQ(requests[1].path, "/media/7.mp3");
  EXPECT_EQ(requests[1].header("Range"), "");
  EXPECT_EQ(requests[2].path, "/media/7.mp3") << "the continuation went through the redirect again";
  EXPECT_EQ(requests[2].header("Range").rfind("bytes=", 0), 0u);
  EXPECT_EQ(requests[2].header("If-Range"), kTag);
}

TEST_F(DownloadResume, DroppedDownloadThatMayNotGoOnFailsAndLeavesNoFile) {
  const double cut = drawnCut();
  SCOPED_TRACE("cut at " + std::to_string(cut));
  const std::set<int> dropped = {CURLE_PARTIAL_FILE, CURLE_RECV_ERROR};
  struct Case {
    const char* name;
    Version version;
    std::vector<Turn> turns;
    bool announcesRanges;
    std::size_t requests;
    std::set<int> codes;
  } const cases[] = {
      {"no validator", {first, "", ""}, {{PeerFault::CloseInBody, cut}, {}}, true, 1, dropped},
      {"a weak ETag alone", {first, "W/\"weak\"", ""}, {{PeerFault::ResetInBody, cut}, {}}, true, 1, dropped},
      // Last-Modified guards a range only when no ETag was named at all: a
      // server may send other bytes under a weak tag and the same date.
      {"a weak ETag with a date", {first, "W/\"weak\"", kDate}, {{PeerFault::CloseInBody, cut}, {}}, true, 1,
       dropped},
      {"a validator with a control character",
       {first, "\"a\"\rX-Added: 1", ""},
       {{PeerFault::CloseInBody, cut}, {}},
       true,
       1,
       dropped},
      {"no byte ranges announced",
       {first, kTag, kDate},
       {{PeerFault::CloseInBody, cut}, {}},
       false,
       1,
       dropped},
      {"dropped a fourth time",
       {first, kTag, ""},
       {{PeerFault::CloseInBody, 0.2},
        {PeerFault::CloseInBody, 0.2},
        {PeerFault::ResetInBody, 0.2},
        {PeerFault::CloseInBody, 0.2},
        {}},
       true,
       4,
       dropped},
      {"continuations short up to the last request",
       {first, kTag, ""},
       {{PeerFault::CloseInBody, 0.3},
        {PeerFault::Truncated, 0.5},
        {PeerFault::CloseWithoutLength, 0.5},
        {PeerFault::Truncated, 0.5},
        {}},
       true,
       4,
       {CURLE_PARTIAL_FILE}},
      {"nothing arrived",
       {first, kTag, ""},
       {{PeerFault::CloseInHead, 0.5}, {}},
       true,
       1,
       {CURLE_GOT_NOTHING, CURLE_WEIRD_SERVER_REPLY, CURLE_PARTIAL_FILE, CURLE_RECV_ERROR}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(path, "previous track");
    RangeServer server({c.version}, c.turns, Ranges::Honoured, c.announcesRanges);
    const Outcome outcome = download(server.url(), path);

    EXPECT_EQ(outcome.completions, 1);
    EXPECT_FALSE(outcome.success);
    EXPECT_EQ(c.codes.count(outcome.code), 1u) << "code " << outcome.code;
    expectRising(outcome.percents);
    EXPECT_TRUE(outcome.percents.empty() || outcome.percents.back() < 100);
    EXPECT_TRUE(readFile(path) == "previous track");
    EXPECT_FALSE(std::filesystem::exists(path + ".tempfile"));
    EXPECT_EQ(server.requests().size(), c.requests);
  }
}

TEST_F(DownloadResume, FileChangingAtEveryContinuationFailsWithTheRangeCode) {
  // Each continuation comes from the other version: the file starts over,
  // drops, and the last request left is of another version again.
  RangeServer server({{first, kTag, ""}, {second, kOtherTag, ""}},
                     {{PeerFault::CloseInBody, 0.5},
                      {PeerFault::None, 0.5, 1},
                      {PeerFault::CloseInBody, 0.5, 1},
                      {PeerFault::None, 0.5, 0}},
                     Ranges::IfRangeIgnored, true);
  writeFile(path, "previous track");
  const Outcome outcome = download(server.url(), path);
  EXPECT_EQ(outcome.completions, 1);
  EXPECT_FALSE(outcome.success);
  EXPECT_EQ(outcome.code, CURLE_RANGE_ERROR);
  expectRising(outcome.percents);
  EXPECT_EQ(readFile(path), "previous track");
  EXPECT_FALSE(std::filesystem::exists(path + ".tempfile"));
  EXPECT_EQ(server.requests().size(), 4u);
}

TEST_F(DownloadResume, EveryRequestSharesTheOneTimeLimit) {
  // Each continuation waits 600 ms before it answers: a limit of one
  // second for each request would let the third one finish the file; one
  // second for the whole download runs out while the third one waits.
  const std::chrono::milliseconds wait(600);
  RangeServer server({{first, kTag, ""}},
                     {{PeerFault::CloseInBody, 0.3},
                      {PeerFault::CloseInBody, 0.3, 0, wait},
                      {PeerFault::None, 0.5, 0, wait}},
                     Ranges::Honoured, true);
  const Outcome outcome = download(server.url(), path, 1);
  EXPECT_EQ(outcome.completions, 1);
  EXPECT_FALSE(outcome.success);
  // Timed out in the third request, or (on a slow machine) no time was
  // left to send it.
  EXPECT_TRUE(outcome.code == CURLE_OPERATION_TIMEDOUT || outcome.code == CURLE_PARTIAL_FILE)
      << "code " << outcome.code;
  EXPECT_LE(server.requests().size(), 3u);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(std::filesystem::exists(path + ".tempfile"));
}

// A player reading the temporary file as it arrives gets the served bytes
// in order across drops, continuations and a file sent whole again, then
// End; a download that cannot go on ends its reads with Failed and its
// words. The hooks' length is the whole file's, from a 200 or a 206.
TEST_F(DownloadResume, AReaderOfTheArrivingFileGetsTheServedBytes) {
  const double cut = drawnCut();
  SCOPED_TRACE("first answer cut at " + std::to_string(cut));
  using ReadStatus = velvo_platform::ArrivingFile::ReadStatus;
  struct Case {
    const char* name;
    std::vector<Turn> turns;
    Ranges ranges;
    bool announcesRanges;
    ReadStatus last;
  } const cases[] = {
      {"whole at once", {{}}, Ranges::Honoured, true, ReadStatus::End},
      {"slow pieces", {{PeerFault::Slow}}, Ranges::Honoured, true, ReadStatus::End},
      {"dropped, continued", {{PeerFault::CloseInBody, cut}, {}}, Ranges::Honoured, true, ReadStatus::End},
      {"dropped twice, continued",
       {{PeerFault::CloseInBody, cut}, {PeerFault::ResetInBody, 0.3}, {}},
       Ranges::Honoured,
       true,
       ReadStatus::End},
      {"dropped, whole file again", {{PeerFault::CloseInBody, cut}, {}}, Ranges::Ignored, true, ReadStatus::End},
      {"dropped, may not go on", {{PeerFault::CloseInBody, cut}, {}}, Ranges::Honoured, false, ReadStatus::Failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RangeServer server({{first, kTag, ""}}, c.turns, c.ranges, c.announcesRanges);
    std::filesystem::remove(path);
    HttpUtils::FileRequest request(7, server.url(), path);
    request.arriving = std::make_shared<velvo_platform::ArrivingFile>(
        util::stringToWString(path + ".tempfile"));
    std::string got;
    ReadStatus last = ReadStatus::Data;
    std::thread reader([&] {
      std::vector<char> buffer(9000);
      for (;;) {
        std::size_t count = 0;
        last = request.arriving->read(static_cast<std::int64_t>(got.size()), buffer.data(), buffer.size(), count);
        if (last != ReadStatus::Data) return;
        got.append(buffer.data(), count);
      }
    });
    request.perform();
    reader.join();
    EXPECT_EQ(last, c.last);
    EXPECT_TRUE(request.arriving->whole());
    if (c.last == ReadStatus::End) {
      EXPECT_TRUE(request.success);
      EXPECT_TRUE(got == first) << got.size() << " bytes read";
      EXPECT_EQ(request.arriving->length(), static_cast<std::int64_t>(first.size()));
      EXPECT_TRUE(readFile(path) == first);
    } else {
      EXPECT_FALSE(request.success);
      EXPECT_TRUE(request.arriving->failed());
      EXPECT_FALSE(request.arriving->failureReason().empty());
      EXPECT_TRUE(first.compare(0, got.size(), got) == 0) << "the bytes read are the served ones";
      EXPECT_FALSE(std::filesystem::exists(path));
    }
  }
}

}  // namespace
