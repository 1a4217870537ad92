// Gateway calls keep their connections between calls: the gateway loop of
// their trust holds them, and a call takes one that is warm.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "http/GatewayLoop.h"
#include "http/HttpRequest.h"
#include "platform/DescriptorBudget.h"
#include "support/Eventually.h"
#include "support/GatewayPool.h"
#include "support/LocalHttpServer.h"
#include "support/ProcessSockets.h"

#include <velvomusic/api/VelvoMusicWrapper.h>

namespace {

using namespace std::chrono_literals;
using HttpUtils::HttpRequest;
using velvo_test::LocalHttpServer;
using velvo_test::emptyGatewayPool;

// Calls started together in one round. The server's worker count, the gathering at /together and
// the expected connection counts are derived from it.
constexpr int kAtOnce = 10;

// A server that keeps connections for long and answers each round of
// kAtOnce calls only once all of them arrived: the calls of a round are
// truly at once, so each holds a connection of its own.
class KeepingServer : public ::testing::Test {
 protected:
  void SetUp() override {
    server.server().new_task_queue = [] { return new httplib::ThreadPool(2 * kAtOnce); };
    server.server().set_keep_alive_max_count(1000);
    server.server().set_keep_alive_timeout(60);
    server.server().Post("/together", [this](const httplib::Request&, httplib::Response& response) {
      std::unique_lock<std::mutex> lock(mutex);
      const int round = arrived++ / kAtOnce + 1;
      allArrived.notify_all();
      allArrived.wait_for(lock, 60s, [&] { return arrived >= round * kAtOnce; });
      response.set_content("{\"code\":0}", "application/json");
    });
    server.server().Post("/ok", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("{\"code\":0}", "application/json");
    });
    server.start();
  }
  void TearDown() override { emptyGatewayPool(); }

  // kAtOnce calls on threads of their own; the client ports the server saw.
  std::set<int> roundAtOnce() {
    // The server's record grows over the whole test. Round 2 starts at index 10, and reading from
    // there leaves the ports of round 1 out.
    const std::size_t before = server.requests().size();
    std::vector<int> codes(kAtOnce, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kAtOnce; ++i) {
      // The index is captured by value because the loop moves on. Each thread writes its own
      // element of codes, and the joins below come before the reads, so no lock is needed.
      threads.emplace_back([this, &codes, i] {
        HttpRequest request(server.url("/together"), HttpUtils::Post);
        request.perform([&codes, i](bool, int code, const std::string&) { codes[i] = code; });
      });
    }
    for (auto& thread : threads) thread.join();
    for (int i = 0; i < kAtOnce; ++i) EXPECT_EQ(codes[i], 200) << "call " << i;
    std::set<int> ports;
    const auto received = server.requests();
    for (std::size_t i = before; i < received.size(); ++i) ports.insert(received[i].remotePort);
    return ports;
  }

  LocalHttpServer server;
  std::mutex mutex;  // guards arrived; the server's workers
  std::condition_variable allArrived;
  int arrived = 0;
};

TEST_F(KeepingServer, TenCallsAtOnceOpenNoNewConnectionOnceWarm) {
  emptyGatewayPool();
  const std::set<int> warm = roundAtOnce();
  EXPECT_EQ(warm.size(), static_cast<std::size_t>(kAtOnce)) << "the first round connects once per call";
  for (int round = 2; round <= 3; ++round) {
    const std::set<int> again = roundAtOnce();
    // A new connection would come from a client port that is not in the warm set. The check is one
    // of membership, so it does not matter which call takes which connection.
    for (int port : again) {
      EXPECT_EQ(warm.count(port), 1u) << "round " << round << " opened a connection from port " << port;
    }
  }
  if (velvo_test::kSocketsListed) {
    EXPECT_EQ(velvo_test::connectionsTo(server.port()), kAtOnce) << "one kept connection per call at once";
  }
}

TEST_F(KeepingServer, CallsOneAfterAnotherShareOneConnection) {
  emptyGatewayPool();
  for (int i = 0; i < 20; ++i) {
    HttpRequest request(server.url("/ok"), HttpUtils::Post);
    request.params = {{"call", std::to_string(i)}};
    int code = 0;
    request.perform([&code](bool, int answered, const std::string&) { code = answered; });
    ASSERT_EQ(code, 200) << "call " << i;
  }
  std::set<int> ports;
  for (const auto& received : server.requests()) ports.insert(received.remotePort);
  // Twenty requests from one client port mean that each later call took the connection its
  // predecessor had given back.
  EXPECT_EQ(ports.size(), 1u);
}

TEST_F(KeepingServer, ConnectionsUnusedPastTheIdleLimitAreClosed) {
  emptyGatewayPool(200ms);
  HttpRequest request(server.url("/ok"), HttpUtils::Post);
  int code = 0;
  request.perform([&code](bool, int answered, const std::string&) { code = answered; });
  ASSERT_EQ(code, 200);
  if (!velvo_test::kSocketsListed) GTEST_SKIP() << "this system lists no sockets of a process";
  EXPECT_EQ(velvo_test::connectionsTo(server.port()), 1) << "kept after the call";
  EXPECT_TRUE(velvo_test::eventually([this] { return velvo_test::connectionsTo(server.port()) == 0; }))
      << "closed once unused for the idle limit";
  EXPECT_TRUE(velvo_test::eventually([] { return !HttpUtils::GatewayLoop::anyThreadRuns(); }))
      << "the idle loop's thread ended";
}

// A burst above the host's connection limit: the server answers a round
// only once every call of it arrived, so each call holds a connection of
// its own. The loop keeps what the burst needed, so the next burst of its
// size opens none; once the peak window passes without such a burst, the
// kept connections fall back to the host's limit.
class BurstServer : public ::testing::Test {
 protected:
  void SetUp() override {
    // Linux: 300 at once over 128 kept; where the process may hold fewer
    // connections (Windows: 48), the same shape scaled down.
    const std::size_t budget = velvo_platform::connectionBudget();
    burst = static_cast<int>(std::min<std::size_t>(300, budget));
    floor = std::min(128, burst / 2);
    server.server().new_task_queue = [this] { return new httplib::ThreadPool(static_cast<std::size_t>(burst) + 16); };
    server.server().set_keep_alive_max_count(100000);
    server.server().set_keep_alive_timeout(120);
    server.server().Post("/together", [this](const httplib::Request&, httplib::Response& response) {
      std::unique_lock<std::mutex> lock(mutex);
      const int round = arrived++ / burst + 1;
      allArrived.notify_all();
      allArrived.wait_for(lock, 60s, [&] { return arrived >= round * burst; });
      response.set_content("{\"code\":0}", "application/json");
    });
    server.server().Post("/ok", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("{\"code\":0}", "application/json");
    });
    server.start();
    emptyGatewayPool();
    HttpUtils::GatewayLoop::setFewestKept(static_cast<std::size_t>(floor));
    HttpUtils::GatewayLoop::setPeakWindow(60s);
  }
  void TearDown() override {
    HttpUtils::GatewayLoop::setFewestKept(HttpUtils::GatewayLoop::kDefaultKept);
    HttpUtils::GatewayLoop::setPeakWindow(60s);
    emptyGatewayPool();
  }

  // `burst` calls handed to the loop at once, all waited for; the client
  // ports of the round's requests.
  std::set<int> roundAtOnce() {
    const std::size_t before = server.requests().size();
    std::mutex doneMutex;
    std::condition_variable doneChanged;
    int done = 0;
    int answered = 0;
    for (int i = 0; i < burst; ++i) {
      auto request = std::make_shared<HttpRequest>(server.url("/together"), HttpUtils::Post);
      request->params = {{"call", std::to_string(i)}};
      HttpRequest::start(request, [&](bool, bool success, int) {
        std::lock_guard<std::mutex> lock(doneMutex);
        ++done;
        if (success) ++answered;
        doneChanged.notify_all();
      });
    }
    {
      std::unique_lock<std::mutex> lock(doneMutex);
      EXPECT_TRUE(doneChanged.wait_for(lock, 5min, [&] { return done == burst; }));
    }
    EXPECT_EQ(answered, burst);
    std::set<int> ports;
    const auto received = server.requests();
    for (std::size_t i = before; i < received.size(); ++i) ports.insert(received[i].remotePort);
    return ports;
  }

  int callOnce() {
    HttpRequest request(server.url("/ok"), HttpUtils::Post);
    int code = 0;
    request.perform([&code](bool, int answered, const std::string&) { code = answered; });
    return code;
  }

  LocalHttpServer server;
  int burst = 0;
  int floor = 0;
  std::mutex mutex;  // guards arrived; the server's workers
  std::condition_variable allArrived;
  int arrived = 0;
};

TEST_F(BurstServer, ASecondBurstAboveTheHostsLimitOpensNoConnection) {
  const std::set<int> first = roundAtOnce();
  ASSERT_EQ(first.size(), static_cast<std::size_t>(burst)) << "the first burst connects once per call";
  const std::set<int> second = roundAtOnce();
  int opened = 0;
  for (int port : second) opened += first.count(port) == 0 ? 1 : 0;
  EXPECT_EQ(opened, 0) << "the second burst of " << burst << " opened new connections over a kept bound of "
                       << floor;
  if (velvo_test::kSocketsListed) {
    EXPECT_EQ(velvo_test::connectionsTo(server.port()), burst) << "the burst's connections are kept";
  }
}

TEST_F(BurstServer, KeptConnectionsFallBackToTheHostsLimitOncePeakWindowPasses) {
  if (!velvo_test::kSocketsListed) GTEST_SKIP() << "this system lists no sockets of a process";
  const std::set<int> first = roundAtOnce();
  ASSERT_EQ(first.size(), static_cast<std::size_t>(burst));
  // Calls one at a time inside the window keep the burst's connections.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(callOnce(), 200);
  EXPECT_EQ(velvo_test::connectionsTo(server.port()), burst) << "closed within the peak window";
  // Past the window each call gives its connection back to a smaller
  // bound, and the oldest idle ones beyond it close.
  HttpUtils::GatewayLoop::setPeakWindow(0ms);
  EXPECT_TRUE(velvo_test::eventually([this] {
    return callOnce() == 200 && velvo_test::connectionsTo(server.port()) <= floor;
  })) << "still " << velvo_test::connectionsTo(server.port()) << " connections kept over " << floor;
  EXPECT_GE(velvo_test::connectionsTo(server.port()), 1) << "the host's limit is still kept";
}

// The host's connection limit is the loop's floor of kept connections,
// clamped to 1..1024 whatever the host asks.
TEST(GatewayConnectionLimit, TheHostsSettingIsClampedIntoTheFloorOfKeptConnections) {
  struct Case {
    int asked;
    std::size_t floor;
  };
  const Case kCases[] = {{0, 1}, {-5, 1}, {1, 1}, {300, 300}, {1024, 1024}, {1025, 1024}, {100000, 1024}};
  for (const Case& c : kCases) {
    VelvoMusicWrapper::setGatewayConnectionLimit(c.asked);
    EXPECT_EQ(HttpUtils::GatewayLoop::fewestKept(), c.floor) << "asked for " << c.asked;
  }
  VelvoMusicWrapper::setGatewayConnectionLimit(128);
  EXPECT_EQ(HttpUtils::GatewayLoop::fewestKept(), HttpUtils::GatewayLoop::kDefaultKept);
}

}  // namespace
