// A download stops once its file would pass the size limit: at once when an
// answer announces a larger file, else as the bytes pass it. The server is
// the faulty peer, answering each request as the case needs.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <velvomusic/api/ResultCodes.h>

#include "http/FileRequest.h"
#include "support/FaultyHttpPeer.h"
#include "support/TempDir.h"

namespace {

using velvo_test::FaultyHttpPeer;
using velvo_test::PeerFault;
using velvo_test::PeerReply;
using velvo_test::PeerRequest;
using velvo_test::readFile;
using velvo_test::writeFile;

constexpr std::size_t kLimit = 256 * 1024;

std::string bytes(std::size_t size, unsigned salt = 0) {
  std::string content(size, '\0');
  for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>((i * 7 + i / 331 + salt) % 253);
  return content;
}

const std::string kTag = "\"v1\"";

// A 206 with the bytes of `content` from `from` on, under kTag.
PeerReply rest(const std::string& content, std::size_t from) {
  return PeerReply{PeerFault::None,
                   206,
                   content.substr(from),
                   0.5,
                   {},
                   {"Accept-Ranges: bytes", "ETag: " + kTag,
                    "Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(content.size() - 1) +
                        "/" + std::to_string(content.size())}};
}

std::size_t rangeStart(const PeerRequest& request) {
  const std::string range = request.header("Range");
  return range.rfind("bytes=", 0) == 0 ? std::stoul(range.substr(6)) : 0;
}

TEST(DownloadSizeLimit, StopsAtTheLimitAndLeavesNoFile) {
  const std::string atTheLimit = bytes(kLimit);
  const std::string pastTheLimit = bytes(kLimit + 1, 3);
  const std::string small = bytes(kLimit / 2, 5);
  const std::string larger = bytes(kLimit * 2, 9);  // the file grew past the limit
  const struct Case {
    const char* name;
    // The answer to the n-th request (from 0).
    std::function<PeerReply(const PeerRequest&, int)> answer;
    bool success;
    int code;
    const std::string* served;  // the destination's content on success
    std::size_t requests;
    bool anyProgress;  // whether a byte of the file was taken
  } cases[] = {
      {"a file as large as the limit",
       [&](const PeerRequest&, int) { return PeerReply{PeerFault::None, 200, atTheLimit}; },
       true, 0, &atTheLimit, 1, true},
      {"a byte more, announced",
       [&](const PeerRequest&, int) { return PeerReply{PeerFault::None, 200, pastTheLimit}; },
       false, velvomusic::codes::kDownloadTooLarge, nullptr, 1, false},
      // Announced past the limit, then cut off well within it: a drop,
      // were the announced length not enough.
      {"announced past the limit, sent short",
       [&](const PeerRequest&, int) { return PeerReply{PeerFault::LengthTooLong, 200, small}; },
       false, velvomusic::codes::kDownloadTooLarge, nullptr, 1, false},
      {"endless chunks",
       [&](const PeerRequest&, int) { return PeerReply{PeerFault::EndlessChunks, 200, bytes(16 * 1024)}; },
       false, velvomusic::codes::kDownloadTooLarge, nullptr, 1, false},
      {"no length, past the limit, then closed",
       [&](const PeerRequest&, int) { return PeerReply{PeerFault::CloseWithoutLength, 200, larger, 0.75}; },
       false, velvomusic::codes::kDownloadTooLarge, nullptr, 1, false},
      // The first answer announced a file within the limit and dropped; the
      // continuation names a whole length past it. Were that not enough,
      // the file would start over and the third answer finish it.
      {"a continuation announcing a larger file",
       [&](const PeerRequest& request, int n) {
         if (n == 1) return rest(larger, rangeStart(request));
         return PeerReply{n == 0 ? PeerFault::CloseInBody : PeerFault::None, 200, small, 0.5, {},
                          {"Accept-Ranges: bytes", "ETag: " + kTag}};
       },
       false, velvomusic::codes::kDownloadTooLarge, nullptr, 2, true},
      // Neither a redirect's body nor an error page is the file.
      {"a redirect with a large body",
       [&](const PeerRequest& request, int) {
         if (request.path == "/start") return PeerReply{PeerFault::None, 302, larger, 0.5, {}, {"Location: /file"}};
         return PeerReply{PeerFault::None, 200, small};
       },
       true, 0, &small, 2, true},
      {"an error page past the limit",
       [&](const PeerRequest&, int) { return PeerReply{PeerFault::None, 404, larger}; },
       false, 404, nullptr, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    velvo_test::TempDir dir;
    const std::string path = dir.slashed() + "7.mp3";
    writeFile(path, "previous track");
    std::atomic<int> served{0};
    FaultyHttpPeer peer([&](const PeerRequest& request) { return c.answer(request, served++); });

    HttpUtils::FileRequest request(7, peer.url("/start"), path);
    request.sizeLimit = static_cast<std::int64_t>(kLimit);
    request.timeout = 30;  // an unbounded answer would run into it, with another code
    std::vector<int> percents;
    int completions = 0;
    request.onProgress = [&](std::int64_t, int percent) { percents.push_back(percent); };
    request.onComplete = [&](std::int64_t, bool success, int code, const std::string&) {
      ++completions;
      EXPECT_EQ(success, c.success);
      EXPECT_EQ(code, c.code);
    };
    request.perform();

    EXPECT_EQ(completions, 1);
    EXPECT_EQ(request.code, c.code);
    if (c.success) {
      EXPECT_TRUE(readFile(path) == *c.served) << "the destination is not the served file";
    } else {
      EXPECT_EQ(readFile(path), "previous track");
      EXPECT_TRUE(percents.empty() || percents.back() < 100);
    }
    EXPECT_EQ(!percents.empty(), c.anyProgress);
    EXPECT_FALSE(std::filesystem::exists(path + ".tempfile"));
    EXPECT_EQ(peer.requests().size(), c.requests);
  }
}

// 0 or less means the default, which a file well past the small limit
// above is within.
TEST(DownloadSizeLimit, ZeroOrLessMeansTwoGibibytes) {
  EXPECT_EQ(HttpUtils::FileRequest::kDefaultSizeLimit, std::int64_t{2147483648});
  const std::string content = bytes(kLimit * 2);
  for (const std::int64_t limit : {std::int64_t{0}, std::int64_t{-1}}) {
    SCOPED_TRACE(limit);
    velvo_test::TempDir dir;
    const std::string path = dir.slashed() + "7.mp3";
    FaultyHttpPeer peer([&](const PeerRequest&) { return PeerReply{PeerFault::CloseWithoutLength, 200, content, 1.0}; });
    HttpUtils::FileRequest request(7, peer.url("/file"), path);
    request.sizeLimit = limit;
    request.perform();
    EXPECT_TRUE(request.success) << "code " << request.code;
    EXPECT_EQ(readFile(path).size(), content.size() - 1);  // the peer holds back the last byte
  }
}

}  // namespace
