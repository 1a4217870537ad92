/*
 * Runs one table of broken HTTP answers through both request classes, the one that hands the body
 * to a callback and the one that writes it to a file. A case travels as its index: the test puts
 * it in the URL path, the peer's handler reads it back and picks the fault to apply to the shared
 * body. After each transfer the test compares the completion report, and what was kept of the
 * body, with the table's row.
 */
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "http/FileRequest.h"
#include "http/HttpRequest.h"
#include "support/FaultyHttpPeer.h"
#include "support/TempDir.h"

namespace {

using velvo_test::FaultyHttpPeer;
using velvo_test::PeerFault;
using velvo_test::PeerReply;
using velvo_test::PeerRequest;

// What a transfer makes of each way an answer can go wrong: the body it
// keeps when it succeeds, or the libcurl codes it may fail with.
struct FaultCase {
  const char* name;
  PeerFault fault;
  bool success;
  std::set<int> codes;  // accepted failure codes; empty for a success
  std::size_t kept;     // bytes of the served body the caller gets on success
};

constexpr std::size_t kBodySize = 48 * 1024;

// A length announced too short is no error to the client: it stops reading there, so 24576 of the
// 49152 bytes count as the whole body. Rows with several codes are drops that libcurl may notice
// at different points.
const FaultCase kCases[] = {
    {"well formed", PeerFault::None, true, {}, kBodySize},
    {"slow", PeerFault::Slow, true, {}, kBodySize},
    {"length too short", PeerFault::LengthTooShort, true, {}, kBodySize / 2},
    {"closed before the answer", PeerFault::CloseBeforeAnswer, false, {CURLE_GOT_NOTHING}, 0},
    {"closed in the head", PeerFault::CloseInHead, false,
     {CURLE_GOT_NOTHING, CURLE_WEIRD_SERVER_REPLY, CURLE_PARTIAL_FILE, CURLE_RECV_ERROR}, 0},
    {"closed in the body", PeerFault::CloseInBody, false, {CURLE_PARTIAL_FILE}, 0},
    {"reset in the body", PeerFault::ResetInBody, false, {CURLE_PARTIAL_FILE, CURLE_RECV_ERROR}, 0},
    {"length too long", PeerFault::LengthTooLong, false, {CURLE_PARTIAL_FILE}, 0},
    {"not HTTP", PeerFault::NotHttp, false, {CURLE_WEIRD_SERVER_REPLY, CURLE_UNSUPPORTED_PROTOCOL}, 0},
};

std::string servedBody() {
  std::string body(kBodySize, '\0');
  // Gives 7, 138, 18 and so on, repeating every 251 bytes. As 251 divides no power of two, data
  // shifted by a whole buffer does not compare equal.
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 131 + 7) % 251);
  return body;
}

// Serves the body of the case named by the path's last segment (its index).
class FaultyAnswers : public ::testing::Test {
 protected:
  FaultyAnswers()
      : body(servedBody()), peer([this](const PeerRequest& request) {
          // "/case/3" gives 3. The last segment has to be a number, or std::stoul throws in the
          // handler.
          const std::size_t index = std::stoul(request.path.substr(request.path.rfind('/') + 1));
          return PeerReply{kCases[index].fault, 200, body};
        }) {}

  std::string urlOf(std::size_t index) const { return peer.url("/case/" + std::to_string(index)); }

  // Declared before the peer, whose handler reads it: it is built first and destroyed last.
  const std::string body;
  FaultyHttpPeer peer;
  velvo_test::TempDir dir;
};

TEST_F(FaultyAnswers, JsonRequestReportsEachOnceWithTheLibcurlCode) {
  for (std::size_t i = 0; i < std::size(kCases); ++i) {
    const FaultCase& c = kCases[i];
    HttpUtils::HttpRequest request(urlOf(i), HttpUtils::Post);
    int calls = 0;
    bool success = false;
    int code = 0;
    std::string answer;
    request.perform([&](bool ok, int result, const std::string& received) {
      ++calls;
      success = ok;
      code = result;
      answer = received;
    });
    EXPECT_EQ(calls, 1) << c.name;
    EXPECT_EQ(success, c.success) << c.name;
    if (c.success) {
      // Success carries the HTTP status here, while a download reports 0 for it.
      EXPECT_EQ(code, 200) << c.name;
      EXPECT_EQ(answer, body.substr(0, c.kept)) << c.name;
    } else {
      EXPECT_EQ(c.codes.count(code), 1u) << c.name << ": code " << code;
    }
  }
}

TEST_F(FaultyAnswers, DownloadKeepsOnlyWholeFilesAndLeavesNoTemporaryFile) {
  for (std::size_t i = 0; i < std::size(kCases); ++i) {
    const FaultCase& c = kCases[i];
    const std::filesystem::path destination = dir.path() / (std::to_string(i) + ".mp3");
    HttpUtils::FileRequest request(static_cast<std::int64_t>(i), urlOf(i), destination.string());
    int completions = 0;
    int lastPercent = 0;
    bool progressRose = true;
    request.onProgress = [&](std::int64_t, int percent) {
      // Starting from 0, a first report of 0 counts as a fault, as does a repeat such as 40, 40.
      if (percent <= lastPercent) progressRose = false;
      lastPercent = percent;
    };
    request.onComplete = [&](std::int64_t id, bool ok, int code, const std::string& path) {
      ++completions;
      EXPECT_EQ(id, static_cast<std::int64_t>(i)) << c.name;
      EXPECT_EQ(ok, c.success) << c.name;
      EXPECT_EQ(path, destination.string()) << c.name;
      if (c.success) {
        EXPECT_EQ(code, 0) << c.name;
      } else {
        EXPECT_EQ(c.codes.count(code), 1u) << c.name << ": code " << code;
      }
    };
    request.perform();
    EXPECT_EQ(completions, 1) << c.name;
    EXPECT_TRUE(progressRose) << c.name;
    EXPECT_FALSE(std::filesystem::exists(destination.string() + ".tempfile")) << c.name;
    if (c.success) {
      EXPECT_EQ(lastPercent, 100) << c.name;
      std::ifstream in(destination, std::ios::binary);
      const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_EQ(content, body.substr(0, c.kept)) << c.name;
    } else {
      // Each case has a destination of its own, so a file found here could only come from this
      // failed transfer.
      EXPECT_FALSE(std::filesystem::exists(destination)) << c.name << ": no partial file";
    }
  }
}

}  // namespace
