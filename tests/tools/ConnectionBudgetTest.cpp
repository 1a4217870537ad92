// A burst of calls past what the process may hold open: the gateway loop
// opens no more connections than the descriptor limit leaves (less a
// margin for the host) and queues the rest, so every call is answered.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/DescriptorBudget.h"
#include "service/MusicHandler.h"
#include "service/MusicModel.h"
#include "support/ChildProcess.h"
#include "support/GatewayPool.h"
#include "support/GatewayTestSettings.h"
#include "support/ProcessSockets.h"
#include "support/Waiter.h"

namespace {

using namespace std::chrono_literals;

TEST(ConnectionBudget, ABurstPastTheDescriptorLimitIsQueuedNotRefused) {
  if (!velvo_test::kSocketsListed) GTEST_SKIP() << "this system lists no sockets of a process";
  // The gateway in a process of its own, whose descriptors are not ours.
  velvo_test::ChildProcess gateway(VELVO_GATEWAY_BIN, {"--port", "0", "--workers", "600"},
                                   {{"VELVO_ACCESS_KEY_ID", velvo_test::kTestAccessKeyId},
                                    {"VELVO_SECRET_ACCESS_KEY", velvo_test::kTestSecretAccessKey},
                                    {"VELVO_GATEWAY_SERVICE", velvo_test::kTestServiceName},
                                    {"VELVO_GATEWAY_REGION", ""},
                                    {"VELVO_GATEWAY_CONFIG", ""}});
  // The gateway picks its own port and prints it as its first line; waiting for the newline
  // ensures the number is whole before it is parsed.
  ASSERT_TRUE(gateway.waitForOutput("\n", 30s)) << gateway.errors();
  const int port = std::stoi(gateway.output().substr(0, gateway.output().find('\n')));
  velvo_test::emptyGatewayPool();

  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  rlimit lowered = before;
  // Only this process's soft limit drops, because the gateway was started before. The minimum
  // keeps it within the hard limit, which setrlimit requires, and the untouched hard limit lets
  // the old value be restored at the end.
  lowered.rlim_cur = std::min<rlim_t>(before.rlim_max, 256);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  const std::size_t budget = velvo_platform::connectionBudget();
  // With fewer than 256 connections for 400 calls, some calls have to wait their turn.
  ASSERT_LT(budget, 256u);

  constexpr int kCalls = 400;
  std::vector<std::atomic<int>> codes(kCalls);
  velvo_test::Waiter answered;
  std::atomic<bool> sampling{true};
  std::atomic<int> most{0};
  std::thread sampler([&] {
    while (sampling) {
      // Only this thread writes the maximum, so a separate load and store lose nothing. A peak
      // shorter than the sampling pause can go unseen.
      most = std::max(most.load(), velvo_test::connectionsTo(port));
      std::this_thread::sleep_for(1ms);
    }
  });
  {
    MusicHandler handler(velvo_test::gatewaySettings("http://127.0.0.1:" + std::to_string(port)));
    for (int i = 0; i < kCalls; ++i) {
      MusicSearchParams params;
      params.page = 1;
      params.perpage = 2;
      handler.searchMusic(params, [&, i](const std::shared_ptr<MusicModel>& model) {
        // A failure is stored far below zero, for example code 28 as -1028, so it cannot pass for
        // 200. The store comes before arrive so that the count covers it.
        codes[i] = model->success ? model->code : -1000 - model->code;
        answered.arrive();
      });
    }
  }
  const bool all = answered.waitFor(kCalls, 120s);
  sampling = false;
  // The join comes before the assertions, since a failed one returns from the test and destroying
  // a joinable thread ends the process.
  sampler.join();
  velvo_test::emptyGatewayPool();
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);
  ASSERT_TRUE(all) << answered.arrived() << " of " << kCalls;
  for (int i = 0; i < kCalls; ++i) EXPECT_EQ(codes[i].load(), 200) << "call " << i;
  EXPECT_LE(most.load(), static_cast<int>(budget));
}

}  // namespace
