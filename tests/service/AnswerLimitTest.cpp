/*
 * Serves an oversized answer from a local gateway and checks that MusicHandler reports it through
 * the callback as a failed search model with no response text.
 */
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>

#include <velvomusic/api/ResultCodes.h>

#include "http/HttpRequest.h"
#include "service/ModelKind.h"
#include "service/MusicHandler.h"
#include "service/MusicSearchModel.h"
#include "support/GatewayTestSettings.h"
#include "support/MusicGatewayFixture.h"
#include "support/Sanitizers.h"
#include "support/Waiter.h"

namespace {

// An answer one byte past the transport's 64 MiB limit reaches the model
// with the limit's own code, unparsed, and the request still answers once.
TEST(AnswerLimit, AnswerPastSixtyFourMebibytesGivesCodeMinusTwo) {
  // Skipped before the gateway starts and the large body is built.
  if (velvo_test::kThreadSanitizer) GTEST_SKIP() << "64 MiB is too slow under ThreadSanitizer";
  velvo_test::MusicGatewayFixture gateway;
  // The pad alone is as long as the limit, so the 42 characters of JSON around it take the body
  // past it. Apart from its size this is a valid answer with code 200, so parsing it would show in
  // the code.
  const std::string huge = "{\"code\":200,\"data\":{\"musics\":[]},\"pad\":\"" +
                           std::string(HttpUtils::HttpRequest::kMaxResponseBytes, 'x') + "\"}";
  gateway.setAnswer("/music/api/resMusic/searchMusic", 200, huge);
  MusicHandler handler(velvo_test::gatewaySettings(gateway.baseUrl()));

  std::mutex guard;
  std::shared_ptr<MusicModel> received;
  int calls = 0;
  velvo_test::Waiter waiter;
  MusicSearchParams params;
  handler.searchMusic(params, [&](const std::shared_ptr<MusicModel>& model) {
    {
      // Released before arrive(), so the woken test thread does not wait for this lock.
      std::lock_guard<std::mutex> lock(guard);
      received = model;
      ++calls;
    }
    waiter.arrive();
  });
  ASSERT_TRUE(waiter.waitFor(1));
  std::lock_guard<std::mutex> lock(guard);
  EXPECT_EQ(calls, 1);
  ASSERT_NE(received, nullptr);
  EXPECT_EQ(received->kind, ModelKind::Search);
  EXPECT_FALSE(received->success);
  EXPECT_EQ(received->code, velvomusic::codes::kAnswerTooLarge);
  EXPECT_TRUE(received->response.empty());
}

}  // namespace
