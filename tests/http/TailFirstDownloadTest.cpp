// A download that asks for the end of the file first (a suffix range) and
// then for the rest still ends with the served file byte for byte, or
// fails cleanly, whatever the server does with the two requests. The
// server is the faulty peer, answering ranges (or not) as each case needs.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <velvomusic/host/StringConvert.h>

#include "http/FileRequest.h"
#include "platform/ArrivingFile.h"
#include "support/FaultyHttpPeer.h"
#include "support/Latch.h"
#include "support/TempDir.h"

namespace {

using velvo_test::FaultyHttpPeer;
using velvo_test::PeerFault;
using velvo_test::PeerReply;
using velvo_test::PeerRequest;
using velvo_test::readFile;
using velvo_test::writeFile;

constexpr std::int64_t kTail = 4096;

std::string makeContent(std::size_t size, unsigned salt) {
  std::string content(size, '\0');
  for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>((i * 131 + i / 509 + salt) % 251);
  return content;
}

const std::string kTag = "\"v1-5f3a\"";
const std::string kOtherTag = "\"v2-77c1\"";

// How the server takes range requests.
enum class Ranges {
  Honoured,          // suffix and first-last ranges of the same version (206), else the whole file
  None,              // the whole file (200), no Accept-Ranges, always
  SuffixIgnored,     // a suffix range gets the whole file (200); other ranges are honoured
  SuffixMisread,     // a suffix range -N gets the first N bytes (206 0-(N-1)), named as such
  IfRangeIgnored,    // ranges of whatever version it now serves (206)
  SuffixRefused,     // a suffix range gets 416 (as for an empty file); other ranges are honoured
};

// The server's answer to one request, in order of arrival.
struct Turn {
  PeerFault fault = PeerFault::None;
  double cut = 0.5;  // of the body this answer sends
  int version = 0;   // which version of the file it serves
};

struct Version {
  std::string content;
  std::string tag;
};

// A first-last range of `size` bytes asked as "bytes=A-B", "bytes=A-" or
// "bytes=-N"; false when it is none of these.
bool parseRange(const std::string& header, std::size_t size, std::size_t& first, std::size_t& last,
                bool& suffix) {
  if (header.rfind("bytes=", 0) != 0) return false;
  const std::string spec = header.substr(6);
  const auto dash = spec.find('-');
  if (dash == std::string::npos) return false;
  suffix = dash == 0;
  if (suffix) {
    const std::size_t count = std::stoul(spec.substr(1));
    first = count >= size ? 0 : size - count;
    last = size - 1;
    return true;
  }
  first = std::stoul(spec.substr(0, dash));
  last = dash + 1 < spec.size() ? std::min<std::size_t>(std::stoul(spec.substr(dash + 1)), size - 1) : size - 1;
  return first <= last;
}

// Serves the versions over the faulty peer: the n-th request gets the n-th
// turn (the last one repeats), answered as `ranges` says.
class TailServer {
 public:
  // `beforeAnswer`, when given, runs with every request after the first
  // before it is answered.
  TailServer(std::vector<Version> versions, std::vector<Turn> turns, Ranges ranges,
             std::function<void(const PeerRequest&)> beforeAnswer = {})
      : versions(std::move(versions)),
        turns(std::move(turns)),
        ranges(ranges),
        beforeAnswer(std::move(beforeAnswer)),
        peer([this](const PeerRequest& request) { return answer(request); }) {}

  std::string url() const { return peer.url("/media/7.mp3"); }
  std::vector<PeerRequest> requests() const { return peer.requests(); }

 private:
  PeerReply answer(const PeerRequest& request) {
    const std::size_t arrival = next++;
    if (arrival > 0 && beforeAnswer) beforeAnswer(request);
    const std::size_t index = std::min<std::size_t>(arrival, turns.size() - 1);
    const Turn& turn = turns[index];
    const Version& version = versions[static_cast<std::size_t>(turn.version)];
    const std::size_t size = version.content.size();
    PeerReply reply{turn.fault, 200, version.content, turn.cut, {}, {}};
    if (ranges != Ranges::None) reply.headers.push_back("Accept-Ranges: bytes");
    if (!version.tag.empty()) reply.headers.push_back("ETag: " + version.tag);
    std::size_t first = 0, last = 0;
    bool suffix = false;
    if (ranges == Ranges::None || !parseRange(request.header("Range"), size, first, last, suffix)) return reply;
    if (suffix && ranges == Ranges::SuffixIgnored) return reply;
    if (suffix && ranges == Ranges::SuffixRefused) {
      reply.status = 416;
      reply.body.clear();
      reply.headers.push_back("Content-Range: bytes */" + std::to_string(size));
      return reply;
    }
    const std::string guard = request.header("If-Range");
    if (!guard.empty() && guard != version.tag && ranges != Ranges::IfRangeIgnored) return reply;
    if (suffix && ranges == Ranges::SuffixMisread) {
      first = 0;
      last = std::min<std::size_t>(static_cast<std::size_t>(kTail), size) - 1;
    }
    reply.status = 206;
    reply.body = version.content.substr(first, last - first + 1);
    reply.headers.push_back("Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                            std::to_string(size));
    return reply;
  }

  const std::vector<Version> versions;
  const std::vector<Turn> turns;
  const Ranges ranges;
  const std::function<void(const PeerRequest&)> beforeAnswer;
  std::atomic<std::size_t> next{0};
  FaultyHttpPeer peer;
};

struct Outcome {
  std::vector<int> percents;
  int completions = 0;
  bool success = false;
  int code = 0;
  std::int64_t bytes = 0;
};

Outcome download(const std::string& url, const std::string& path, std::int64_t tailFirst) {
  Outcome outcome;
  HttpUtils::FileRequest request(7, url, path);
  request.tailFirst = tailFirst;
  request.onProgress = [&outcome](std::int64_t, int percent) { outcome.percents.push_back(percent); };
  request.onComplete = [&outcome](std::int64_t, bool success, int code, const std::string&) {
    ++outcome.completions;
    outcome.success = success;
    outcome.code = code;
  };
  request.perform();
  outcome.bytes = request.bytes;
  return outcome;
}

void expectRising(const std::vector<int>& percents) {
  for (std::size_t i = 1; i < percents.size(); ++i) {
    EXPECT_GT(percents[i], percents[i - 1]) << "report " << i << " went back or repeated";
  }
}

class TailFirstDownload : public ::testing::Test {
 protected:
  const std::string first = makeContent(300000, 0);
  const std::string second = makeContent(300000, 97);  // the file after it changed
  const std::string shortFile = makeContent(1000, 3);
  velvo_test::TempDir dir;
  const std::string path = dir.slashed() + "7.mp3";
};

TEST_F(TailFirstDownload, EndsWithTheServedFileWhateverTheServerDoes) {
  const std::string tailStart = std::to_string(first.size() - kTail);
  const std::string restRange = "bytes=0-" + std::to_string(first.size() - kTail - 1);
  struct Case {
    const char* name;
    std::vector<Version> versions;
    std::vector<Turn> turns;
    Ranges ranges;
    // The Range and If-Range of each request, in order.
    std::vector<std::pair<std::string, std::string>> asked;
    int served;  // the version the cache file must hold
  } const cases[] = {
      {"ranges honoured",
       {{first, kTag}},
       {{}},
       Ranges::Honoured,
       {{"bytes=-4096", ""}, {restRange, kTag}},
       0},
      {"no ranges: the first answer is the whole file",
       {{first, kTag}},
       {{}},
       Ranges::None,
       {{"bytes=-4096", ""}},
       0},
      {"a file shorter than the tail is whole in the first answer",
       {{shortFile, kTag}},
       {{}},
       Ranges::Honoured,
       {{"bytes=-4096", ""}},
       0},
      {"suffix range ignored: the whole file",
       {{first, kTag}},
       {{}},
       Ranges::SuffixIgnored,
       {{"bytes=-4096", ""}},
       0},
      {"suffix range refused (416): the whole file",
       {{first, kTag}},
       {{}},
       Ranges::SuffixRefused,
       {{"bytes=-4096", ""}, {"", ""}},
       0},
      // Nothing would keep the rest to the version of the end: the whole
      // file is asked for.
      {"the end came without a validator: the whole file",
       {{first, ""}},
       {{}},
       Ranges::Honoured,
       {{"bytes=-4096", ""}, {"", ""}},
       0},
      {"suffix range misread as the first bytes: started over whole",
       {{first, kTag}},
       {{}},
       Ranges::SuffixMisread,
       {{"bytes=-4096", ""}, {"", ""}},
       0},
      {"a drop in the tail: the rest of the tail, then the rest",
       {{first, kTag}},
       {{PeerFault::CloseInBody, 0.5}, {}},
       Ranges::Honoured,
       {{"bytes=-4096", ""}, {"bytes=" + std::to_string(first.size() - kTail / 2) + "-", kTag}, {restRange, kTag}},
       0},
      {"a drop in the rest: continued where it broke",
       {{first, kTag}},
       {{}, {PeerFault::CloseInBody, 0.5}, {}},
       Ranges::Honoured,
       {{"bytes=-4096", ""},
        {restRange, kTag},
        {"bytes=" + std::to_string((first.size() - kTail) / 2) + "-" + std::to_string(first.size() - kTail - 1),
         kTag}},
       0},
      {"a drop in the rest, twice",
       {{first, kTag}},
       {{}, {PeerFault::ResetInBody, 0.5}, {PeerFault::CloseInBody, 0.5}, {}},
       Ranges::Honoured,
       {{"bytes=-4096", ""}, {restRange, kTag}, {"", kTag}, {"", kTag}},
       0},
      {"the file changed between the two requests: the new one whole",
       {{first, kTag}, {second, kOtherTag}},
       {{}, {PeerFault::None, 0.5, 1}},
       Ranges::Honoured,
       {{"bytes=-4096", ""}, {restRange, kTag}},
       1},
      {"the file changed and If-Range is ignored: started over whole",
       {{first, kTag}, {second, kOtherTag}},
       {{}, {PeerFault::None, 0.5, 1}},
       Ranges::IfRangeIgnored,
       {{"bytes=-4096", ""}, {restRange, kTag}, {"", ""}},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(path, "previous track");
    TailServer server(c.versions, c.turns, c.ranges);
    const Outcome outcome = download(server.url(), path, kTail);

    EXPECT_EQ(outcome.completions, 1);
    EXPECT_TRUE(outcome.success) << "code " << outcome.code;
    ASSERT_FALSE(outcome.percents.empty());
    EXPECT_EQ(outcome.percents.back(), 100);
    expectRising(outcome.percents);
    const std::string& served = c.versions[static_cast<std::size_t>(c.served)].content;
    EXPECT_TRUE(readFile(path) == served) << "the cache file is not the served file";
    EXPECT_EQ(outcome.bytes, static_cast<std::int64_t>(served.size()));
    EXPECT_FALSE(std::filesystem::exists(path + ".tempfile"));

    const std::vector<PeerRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), c.asked.size());
    for (std::size_t i = 0; i < requests.size(); ++i) {
      SCOPED_TRACE("request " + std::to_string(i));
      EXPECT_EQ(requests[i].path, "/media/7.mp3");
      // Empty text in the table where the range depends on where a drop cut.
      if (!c.asked[i].first.empty() || i == 0 || c.asked[i].second.empty()) {
        EXPECT_EQ(requests[i].header("Range"), c.asked[i].first);
      } else {
        EXPECT_EQ(requests[i].header("Range").rfind("bytes=", 0), 0u);
      }
      EXPECT_EQ(requests[i].header("If-Range"), c.asked[i].second);
    }
  }
}

TEST_F(TailFirstDownload, FailsCleanlyWhenTheRestCannotBeHad) {
  struct Case {
    const char* name;
    std::vector<Turn> turns;
    std::vector<int> codes;
    std::size_t requests;
  } const cases[] = {
      // Three further requests at most, as for any drop.
      {"the rest dropped four times",
       {{},
        {PeerFault::CloseInBody, 0.2},
        {PeerFault::CloseInBody, 0.2},
        {PeerFault::ResetInBody, 0.2},
        {PeerFault::CloseInBody, 0.2},
        {}},
       {CURLE_PARTIAL_FILE, CURLE_RECV_ERROR},
       5},
      {"nothing arrived for the tail",
       {{PeerFault::CloseInHead, 0.5}, {}},
       {CURLE_GOT_NOTHING, CURLE_WEIRD_SERVER_REPLY, CURLE_PARTIAL_FILE, CURLE_RECV_ERROR},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(path, "previous track");
    TailServer server({{first, kTag}}, c.turns, Ranges::Honoured);
    const Outcome outcome = download(server.url(), path, kTail);
    EXPECT_EQ(outcome.completions, 1);
    EXPECT_FALSE(outcome.success);
    EXPECT_NE(std::find(c.codes.begin(), c.codes.end(), outcome.code), c.codes.end()) << "code " << outcome.code;
    expectRising(outcome.percents);
    EXPECT_TRUE(outcome.percents.empty() || outcome.percents.back() < 100);
    EXPECT_EQ(readFile(path), "previous track");
    EXPECT_FALSE(std::filesystem::exists(path + ".tempfile"));
    EXPECT_EQ(server.requests().size(), c.requests);
  }
}

// A player that reads the end of the file first (as a decoder that looks
// for its tags there does) has it before any other byte is asked for: the
// server answers the requests after the first only once the reader holds
// the end (a request for the rest of the end itself, after a drop, is
// answered at once). Then it reads the whole file from its start, as served, and
// then End.
TEST_F(TailFirstDownload, AReaderHasTheEndFirstThenTheWholeFile) {
  using ReadStatus = velvo_platform::ArrivingFile::ReadStatus;
  struct Case {
    const char* name;
    const std::string* content;
    std::vector<Turn> turns;
  } const cases[] = {
      {"ranges honoured", &first, {{}}},
      {"a drop in the end", &first, {{PeerFault::CloseInBody, 0.5}, {}}},
      {"a drop in the rest", &first, {{}, {PeerFault::ResetInBody, 0.4}, {}}},
      {"a file shorter than the end", &shortFile, {{}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string& served = *c.content;
    const auto size = static_cast<std::int64_t>(served.size());
    const std::int64_t endAt = std::max<std::int64_t>(0, size - kTail);
    std::filesystem::remove(path);
    velvo_test::Latch endRead;
    std::atomic<bool> endFirst{true};  // false when the rest had to be sent before the reader had the end
    TailServer server({{served, kTag}}, c.turns, Ranges::Honoured, [&](const PeerRequest& asked) {
      std::size_t from = 0, to = 0;
      bool suffix = false;
      const bool ofTheEnd = parseRange(asked.header("Range"), served.size(), from, to, suffix) &&
                            static_cast<std::int64_t>(from) >= endAt;
      if (!ofTheEnd) endFirst = endRead.wait(std::chrono::minutes(1)) && endFirst;
    });
    HttpUtils::FileRequest request(7, server.url(), path);
    request.tailFirst = kTail;
    request.arriving =
        std::make_shared<velvo_platform::ArrivingFile>(util::stringToWString(path + ".tempfile"));
    std::string end;
    std::string got;
    ReadStatus last = ReadStatus::Data;
    std::int64_t length = -1;
    std::thread reader([&] {
      std::vector<char> buffer(9000);
      length = request.arriving->waitForLength();
      while (static_cast<std::int64_t>(end.size()) < size - endAt) {
        std::size_t count = 0;
        last = request.arriving->read(endAt + static_cast<std::int64_t>(end.size()), buffer.data(),
                                      buffer.size(), count);
        if (last != ReadStatus::Data) break;
        end.append(buffer.data(), count);
      }
      endRead.release();
      for (;;) {
        std::size_t count = 0;
        last = request.arriving->read(static_cast<std::int64_t>(got.size()), buffer.data(), buffer.size(), count);
        if (last != ReadStatus::Data) return;
        got.append(buffer.data(), count);
      }
    });
    request.perform();
    reader.join();
    EXPECT_TRUE(request.success) << "code " << request.code;
    EXPECT_EQ(length, size);
    EXPECT_TRUE(endFirst) << "the rest was asked for before the reader had the end";
    EXPECT_TRUE(end == served.substr(static_cast<std::size_t>(endAt))) << "the end read is not the file's";
    EXPECT_EQ(last, ReadStatus::End);
    EXPECT_TRUE(got == served) << got.size() << " bytes read";
    EXPECT_TRUE(readFile(path) == served);
  }
}

// Without tailFirst nothing changes: one request, no Range.
TEST_F(TailFirstDownload, NoTailAsksForTheWholeFile) {
  TailServer server({{first, kTag}}, {{}}, Ranges::Honoured);
  const Outcome outcome = download(server.url(), path, 0);
  EXPECT_TRUE(outcome.success) << "code " << outcome.code;
  EXPECT_TRUE(readFile(path) == first);
  const std::vector<PeerRequest> requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("Range"), "");
}

}  // namespace
