/*
 * Checks how HttpRequest bounds the body it collects, using a local server that produces bodies of
 * a requested size. The fixture registers its two routes and starts the server; a test then builds
 * a request, may lower responseLimit before the transfer, and runs perform, which copies what the
 * completion callback reported into an Outcome. A body of exactly the limit is kept, while one
 * byte more turns the whole answer into a failure with an empty body.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>

#include <velvomusic/api/ResultCodes.h>

#include "http/HttpRequest.h"
#include "support/LocalHttpServer.h"
#include "support/Sanitizers.h"

namespace {

using HttpUtils::HttpRequest;
using velvo_test::LocalHttpServer;

// Smaller than the 100 KiB limit used below, so that limit is reached only after more than one
// write.
constexpr std::size_t kPiece = 64 * 1024;

// Serves `size` bytes of 'x' from /answer?size=N, announced with a content
// length or sent in chunks (/chunked), with the status given by ?status=.
class ResponseLimitServer : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto serve = [](bool chunked) {
      return [chunked](const httplib::Request& request, httplib::Response& response) {
        const std::size_t size = std::stoull(request.get_param_value("size"));
        if (request.has_param("status")) response.status = std::stoi(request.get_param_value("status"));
        const auto provide = [size](std::size_t offset, httplib::DataSink& sink) {
          // Comes before the subtraction below, which would wrap around for an offset past size.
          // Calling done is what ends a chunked body, since no length was announced for it.
          if (offset >= size) {
            sink.done();
            return true;
          }
          // The last piece is cut to fit: 102401 bytes go out as 65536 and then 36865.
          const std::string piece(std::min(kPiece, size - offset), 'x');
          return sink.write(piece.data(), piece.size());
        };
        if (chunked) {
          response.set_chunked_content_provider("application/json", provide);
        } else {
          // The length httplib passes is ignored, because provide works out the remainder from its
          // own size.
          response.set_content_provider(size, "application/json",
                                        [provide](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                          return provide(offset, sink);
                                        });
        }
      };
    };
    server.server().Post("/answer", serve(false));
    server.server().Post("/chunked", serve(true));
    server.start();
  }

  LocalHttpServer server;
};

struct Outcome {
  int calls = 0;
  bool success = false;
  int code = 0;
  std::size_t bodySize = 0;
};

// The result is read as soon as perform returns, so the callback must have run by then. The count
// starts at 0 and exposes a callback that ran twice or not at all.
Outcome perform(HttpRequest& request) {
  Outcome outcome;
  request.perform([&outcome](bool success, int code, const std::string& body) {
    ++outcome.calls;
    outcome.success = success;
    outcome.code = code;
    outcome.bodySize = body.size();
  });
  return outcome;
}

TEST(ResponseLimit, IsSixtyFourMebibytesWithACodeOfItsOwn) {
  HttpRequest request("http://127.0.0.1/", HttpUtils::Post);
  EXPECT_EQ(request.responseLimit, std::size_t{64} * 1024 * 1024);
  EXPECT_EQ(HttpRequest::kResponseTooLarge, velvomusic::codes::kAnswerTooLarge);
}

// The limit of 102400 is inclusive, and it outranks the HTTP status: a 500 that is one byte too
// long reports kResponseTooLarge, not 500.
TEST_F(ResponseLimitServer, AnswerPastTheLimitFailsWithItsOwnCode) {
  constexpr std::size_t kLimit = 100 * 1024;
  struct Case {
    const char* query;
    bool success;
    int code;
    std::size_t bodySize;
  } const cases[] = {
      {"/answer?size=102400", true, 200, kLimit},                    // exactly the limit
      {"/answer?size=102401", false, HttpRequest::kResponseTooLarge, 0},
      {"/chunked?size=102400", true, 200, kLimit},
      {"/chunked?size=102401", false, HttpRequest::kResponseTooLarge, 0},
      {"/answer?size=102401&status=500", false, HttpRequest::kResponseTooLarge, 0},
      {"/answer?size=10000000", false, HttpRequest::kResponseTooLarge, 0},
  };
  for (const auto& c : cases) {
    HttpRequest request(server.url(c.query), HttpUtils::Post);
    request.responseLimit = kLimit;
    const Outcome outcome = perform(request);
    EXPECT_EQ(outcome.calls, 1) << c.query;
    EXPECT_EQ(outcome.success, c.success) << c.query;
    EXPECT_EQ(outcome.code, c.code) << c.query;
    EXPECT_EQ(outcome.bodySize, c.bodySize) << c.query;
    EXPECT_LE(request.response.size(), kLimit) << c.query;
  }
}

TEST_F(ResponseLimitServer, DefaultLimitStopsAnEndlessAnswer) {
  if (velvo_test::kThreadSanitizer) GTEST_SKIP() << "64 MiB is too slow under ThreadSanitizer";
  // Far more than the limit is on offer; the transfer must end at the
  // limit rather than collect it all.
  HttpRequest request(server.url("/chunked?size=1073741824"), HttpUtils::Post);
  // The address offers 1 GiB, sixteen times the default limit, in chunks, so no Content-Length
  // gives the size away beforehand.
  const Outcome outcome = perform(request);
  EXPECT_EQ(outcome.calls, 1);
  EXPECT_FALSE(outcome.success);
  EXPECT_EQ(outcome.code, HttpRequest::kResponseTooLarge);
  // Bytes gathered before the limit are dropped, not left as a partial answer.
  EXPECT_EQ(request.response.size(), 0u);
}

TEST_F(ResponseLimitServer, AnswerOfExactlyTheDefaultLimitIsKept) {
  if (velvo_test::kThreadSanitizer) GTEST_SKIP() << "64 MiB is too slow under ThreadSanitizer";
  // 67108864 is 64 * 1024 * 1024, the default limit to the byte.
  HttpRequest request(server.url("/answer?size=67108864"), HttpUtils::Post);
  const Outcome outcome = perform(request);
  EXPECT_TRUE(outcome.success);
  EXPECT_EQ(outcome.code, 200);
  EXPECT_EQ(outcome.bodySize, HttpRequest::kMaxResponseBytes);
}

}  // namespace
