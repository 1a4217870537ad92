// A request the transport must send again, after a kept connection failed
// once the request went out, goes with a new date, nonce and signature:
// against a gateway that resets the connection after reading every Nth
// request and refuses a nonce it has seen, every call is answered.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "service/MusicHandler.h"
#include "service/MusicModel.h"
#include "support/GatewayPool.h"
#include "support/GatewayTestSettings.h"
#include "support/ResettingGateway.h"
#include "support/Waiter.h"

namespace {

using namespace std::chrono_literals;

const char kSearchAnswer[] = R"({"code":200,"data":{"total":1,"musics":[{"id":1}]}})";

struct ResetCase {
  const char* name;
  int resetEvery;  // the gateway resets after reading every resetEvery-th request
  int calls;
  int atOnce;  // calls in flight together
};

const ResetCase kCases[] = {
    {"every second request, one at a time", 2, 100, 1},
    {"every fourth request, one at a time", 4, 200, 1},
    {"every fourth request, eight at once", 4, 200, 8},
    {"every seventh request, sixteen at once", 7, 320, 16},
};

class ResentRequest : public ::testing::TestWithParam<ResetCase> {};

TEST_P(ResentRequest, EveryCallIsAnsweredAndNoNonceGoesTwice) {
  const ResetCase& c = GetParam();
  velvo_test::emptyGatewayPool(60s);
  velvo_test::ResettingGateway gateway(c.resetEvery, kSearchAnswer);
  MusicHandler handler(velvo_test::gatewaySettings(gateway.baseUrl()));
  std::vector<std::atomic<int>> codes(static_cast<std::size_t>(c.calls));
  for (int first = 0; first < c.calls; first += c.atOnce) {
    velvo_test::Waiter answered;
    const int round = std::min(c.atOnce, c.calls - first);
    for (int i = first; i < first + round; ++i) {
      MusicSearchParams params;
      params.page = 1;
      params.perpage = 1;
      params.phrase = "rain";
      handler.searchMusic(params, [&codes, &answered, i](const std::shared_ptr<MusicModel>& model) {
        codes[static_cast<std::size_t>(i)] = model->success ? model->code : -1;
        answered.arrive();
      });
    }
    ASSERT_TRUE(answered.waitFor(round, 60s)) << c.name << ": call " << first;
  }
  int answeredOk = 0;
  for (int i = 0; i < c.calls; ++i) {
    if (codes[static_cast<std::size_t>(i)].load() == 200) ++answeredOk;
  }
  EXPECT_EQ(answeredOk, c.calls) << c.name;
  EXPECT_EQ(gateway.replays(), 0) << c.name << ": a nonce reached the gateway twice";
  EXPECT_GT(gateway.resets(), 0) << c.name << ": the gateway never reset a connection";
  // Each reset connection's request went once more: no more than that.
  EXPECT_EQ(gateway.requestsRead(), c.calls + gateway.resets()) << c.name;
  velvo_test::emptyGatewayPool(60s);
}

INSTANTIATE_TEST_SUITE_P(Resets, ResentRequest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ResetCase>& info) {
                           return "Case" + std::to_string(info.index);
                         });

}  // namespace
