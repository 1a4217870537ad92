// Connections between the library and the sandbox as a real gateway keeps
// them: many requests on one, kept while unused, closed by the gateway on
// its own terms, with every call's signature checked.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "SandboxFixture.h"
#include "gateway/ApplyGatewaySignature.h"
#include "gateway/SignGatewayRequest.h"
#include "http/HttpRequest.h"
#include "platform/WorkerPool.h"
#include "service/MusicHandler.h"
#include "service/MusicModel.h"
#include "support/Eventually.h"
#include "support/GatewayPool.h"
#include "support/ProcessSockets.h"
#include "support/ThreadCount.h"
#include "support/Waiter.h"

namespace {

using namespace std::chrono_literals;
using velvo_test::RunningSandbox;
using velvo_test::emptyGatewayPool;

const char kSearch[] = "/music/api/resMusic/searchMusic";

struct Answer {
  bool success = false;
  int code = 0;
  std::string body;
};

// One search signed and sent by the library, as the service client does.
Answer librarySearch(const nimbo_signer::GatewaySettings& settings, int call) {
  auto request = std::make_shared<HttpUtils::HttpRequest>(settings.baseUrl + kSearch, HttpUtils::Post);
  request->params = {{"page", "1"}, {"perpage", "5"}, {"desc", call % 2 == 0 ? "true" : "false"}};
  bool signedOk = false;
  const auto signature = nimbo_signer::signGatewayRequest(settings, request->url, request->buildBody(), signedOk);
  Answer answer;
  if (!signedOk || !nimbo_signer::applyGatewaySignature(request, signature)) return answer;
  request->perform([&answer](bool success, int code, const std::string& body) {
    answer = {success, code, body};
  });
  return answer;
}

TEST(SandboxConnections, EveryCallIsAnsweredWhileTheGatewayClosesKeptConnections) {
  // The gateway ends each connection after three requests (saying so in
  // the third answer) and, without a word, after a second unused.
  velvo_gateway::SandboxOptions options = velvo_test::sandboxOptions();
  options.requestsPerConnection = 3;
  options.keepAliveIdle = 1s;
  RunningSandbox sandbox(options);
  emptyGatewayPool(60s);
  for (int call = 1; call <= 12; ++call) {
    const Answer answer = librarySearch(sandbox.settings(), call);
    ASSERT_TRUE(answer.success) << "call " << call << ": " << answer.code << " " << answer.body;
    EXPECT_EQ(answer.code, 200) << "call " << call;
    EXPECT_NE(answer.body.find("\"code\":200"), std::string::npos) << "call " << call << ": " << answer.body;
    // Twice the gateway drops the kept connection while the handle waits.
    if (call == 4 || call == 8) std::this_thread::sleep_for(1500ms);
  }
  emptyGatewayPool(60s);
}

TEST(SandboxConnections, FiveHundredSearchesAtOnceAnswerOnceAndLeaveNothingOnceIdle) {
  RunningSandbox sandbox;
  velvo_platform::setWorkerIdleLimit(100ms);
  // One call first: the sandbox's workers start with its first connection.
  ASSERT_TRUE(librarySearch(sandbox.settings(), 0).success);
  emptyGatewayPool(200ms);
  ASSERT_TRUE(velvo_test::eventually([] { return velvo_platform::idleWorkerCount() == 0; }));
  const int baseline = velvo_test::threadCount();
  constexpr int kSearches = 500;
  std::vector<std::atomic<int>> calls(kSearches);
  std::vector<std::atomic<int>> codes(kSearches);
  velvo_test::Waiter answered;
  {
    MusicHandler handler(sandbox.settings());
    for (int i = 0; i < kSearches; ++i) {
      MusicSearchParams params;
      params.page = 1;
      params.perpage = 3;
      params.phrase = i % 2 == 0 ? "rain" : "";
      handler.searchMusic(params, [&, i](const std::shared_ptr<MusicModel>& model) {
        codes[i] = model->success ? model->code : -model->code - 1000;
        ++calls[i];
        answered.arrive();
      });
    }
  }
  ASSERT_TRUE(answered.waitFor(kSearches, 120s)) << answered.arrived() << " of " << kSearches;
  for (int i = 0; i < kSearches; ++i) {
    EXPECT_EQ(calls[i].load(), 1) << "search " << i;
    EXPECT_EQ(codes[i].load(), 200) << "search " << i;
  }
  EXPECT_TRUE(velvo_test::eventually([] { return !HttpUtils::GatewayLoop::anyThreadRuns(); }))
      << "the idle gateway loop ended";
  EXPECT_TRUE(velvo_test::eventually([&] { return velvo_test::connectionsTo(sandbox.port()) == 0; }))
      << "a connection was left open";
  EXPECT_TRUE(velvo_test::threadsBackTo(baseline))
      << velvo_test::threadCount() << " threads, " << baseline << " before";
  HttpUtils::GatewayLoop::setIdleLimit(60s);
  velvo_platform::setWorkerIdleLimit(60s);
}

// The accepted connection's and the listening socket's options, as the
// system reports them.
TEST(SandboxConnections, ManyRequestsTravelOneConnectionWithoutWaitingToFillPackets) {
  RunningSandbox sandbox;
  httplib::Client client(sandbox.baseUrl());
  velvo_test::timeLikeALoadedMachine(client);
  client.set_keep_alive(true);
  for (int i = 0; i < 50; ++i) {
    const auto result = client.Get("/media/1001.wav");
    ASSERT_TRUE(result) << "request " << i;
    EXPECT_EQ(result->status, 200) << "request " << i;
  }
  int accepted = 0;
  for (const velvo_test::OpenSocket& socket : velvo_test::openTcpSockets()) {
    if (socket.localPort != sandbox.port()) continue;
    if (socket.listening) {
      tcp_info info{};
      socklen_t length = sizeof(info);
      ASSERT_EQ(::getsockopt(socket.fd, IPPROTO_TCP, TCP_INFO, &info, &length), 0);
      // For a listening socket Linux reports its queue's limit here.
      EXPECT_GE(info.tcpi_sacked, 128u) << "the listen backlog";
    } else if (socket.peerPort != 0) {
      ++accepted;
      int noDelay = 0;
      socklen_t length = sizeof(noDelay);
      ASSERT_EQ(::getsockopt(socket.fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, &length), 0);
      EXPECT_NE(noDelay, 0) << "an answer's last piece waits for the client's acknowledgement";
    }
  }
  EXPECT_EQ(accepted, 1) << "all fifty requests on one connection";
}

TEST(SandboxConnections, SixtyFourKeptConnectionsAreAllServedAtOnce) {
  RunningSandbox sandbox;
  constexpr int kClients = 64;
  std::vector<std::unique_ptr<httplib::Client>> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.push_back(std::make_unique<httplib::Client>(sandbox.baseUrl()));
    clients.back()->set_keep_alive(true);
    velvo_test::timeLikeALoadedMachine(*clients.back());
  }
  // Two rounds: in the second, every client's connection of the first is
  // kept open, and each still needs a worker of its own.
  for (int round = 1; round <= 2; ++round) {
    std::vector<int> statuses(kClients, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kClients; ++i) {
      threads.emplace_back([&, i] {
        const auto result = clients[i]->Get("/media/1002.wav");
        statuses[i] = result ? result->status : -1;
      });
    }
    for (auto& thread : threads) thread.join();
    for (int i = 0; i < kClients; ++i) EXPECT_EQ(statuses[i], 200) << "round " << round << ", client " << i;
    EXPECT_EQ(velvo_test::connectionsAcceptedOn(sandbox.port()), kClients) << "round " << round;
  }
}

}  // namespace
