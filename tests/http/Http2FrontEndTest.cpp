// Gateway calls through an HTTP/2 front end (Debian's nghttpx over TLS, in
// front of a local HTTP/1.1 server): the calls in flight share one
// connection, and with HTTP/2 turned off each has its own.
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http/GatewayLoop.h"
#include "http/HttpRequest.h"
#include "platform/Log.h"
#include "support/CertificatePem.h"
#include "support/Eventually.h"
#include "support/GatewayPool.h"
#include "support/LocalHttpServer.h"
#include "support/ProcessSockets.h"
#include "support/SelfSignedCertificate.h"
#include "support/TempDir.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using HttpUtils::GatewayLoop;
using HttpUtils::HttpRequest;

constexpr int kAtOnce = 20;

std::string keyPem(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  std::string text;
  if (bio != nullptr && PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr) == 1) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    if (size > 0) text.assign(data, static_cast<std::size_t>(size));
  }
  BIO_free(bio);
  return text;
}

// A free port on 127.0.0.1 for nghttpx, which takes a port named to it:
// one the system gives a socket that is then closed.
int freePort() {
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (probe >= 0 && ::bind(probe, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
      ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  if (probe >= 0) ::close(probe);
  return port;
}

// nghttpx on 127.0.0.1 speaking h2 and HTTP/1.1 over TLS (ALPN) to
// clients, with a self-signed pair, in front of a local server that
// answers each round of kAtOnce calls only once all of them arrived (so
// they are truly in flight together).
class Http2FrontEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* found = std::getenv("PATH");
    nghttpx = "/usr/sbin/nghttpx";
    if (::access(nghttpx.c_str(), X_OK) != 0 && found != nullptr) nghttpx = "nghttpx";
    backend.server().new_task_queue = [] { return new httplib::ThreadPool(3 * kAtOnce); };
    backend.server().Post("/together", [this](const httplib::Request&, httplib::Response& response) {
      std::unique_lock<std::mutex> lock(mutex);
      const int round = arrived++ / kAtOnce + 1;
      allArrived.notify_all();
      allArrived.wait_for(lock, 30s, [&] { return arrived >= round * kAtOnce; });
      response.set_content("{\"code\":0}", "application/json");
    });
    backend.server().Post("/ok", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("{\"code\":0}", "application/json");
    });
    backend.start();
    velvo_test::writeFile(files.path() / "server.pem", velvo_test::pemOf(pair.certificate()));
    velvo_test::writeFile(files.path() / "server.key", keyPem(pair.privateKey()));
    caFile = velvo_test::utf8(files.path() / "server.pem");
    port = freePort();
    const std::string frontend = "--frontend=127.0.0.1," + std::to_string(port);
    const std::string backendOption = "--backend=127.0.0.1," + std::to_string(backend.port());
    const std::string errors = "--errorlog-file=" + velvo_test::utf8(files.path() / "errors.log");
    // The system's own configuration (a front end on a fixed port, a log
    // to syslog) is left out: two tests at once would fight over its port.
    std::vector<std::string> arguments = {nghttpx, "--conf=/dev/null", frontend, backendOption, "--workers=1",
                                          "--no-ocsp",
                                          "--frontend-http2-max-concurrent-streams=1000",
                                          "--accesslog-file=/dev/null", errors,
                                          velvo_test::utf8(files.path() / "server.key"), caFile};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (::posix_spawnp(&child, nghttpx.c_str(), nullptr, nullptr, argv.data(), environ) != 0) child = 0;
    GatewayLoop::setHttp2(true);
  }
  void TearDown() override {
    GatewayLoop::setHttp2(true);
    velvo_test::emptyGatewayPool();
    if (child > 0) {
      ::kill(child, SIGTERM);
      ::waitpid(child, nullptr, 0);
    }
  }

  // Whether the front end answers (it takes a moment to start).
  bool frontEndRuns() {
    if (child <= 0) return false;
    return velvo_test::eventually([this] { return call("/ok") == 200; }, 60s);
  }

  int call(const std::string& path) {
    HttpRequest request("https://127.0.0.1:" + std::to_string(port) + path, HttpUtils::Post);
    request.caFile = caFile;
    int code = 0;
    request.perform([&code](bool, int answered, const std::string&) { code = answered; });
    return code;
  }

  // kAtOnce calls on threads of their own; each one's code.
  std::vector<int> roundAtOnce() {
    std::vector<int> codes(kAtOnce, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kAtOnce; ++i) threads.emplace_back([this, &codes, i] { codes[i] = call("/together"); });
    for (auto& thread : threads) thread.join();
    return codes;
  }

  // Before the backend, whose workers use them until it has stopped.
  std::mutex mutex;  // guards arrived; the backend's workers
  std::condition_variable allArrived;
  int arrived = 0;
  velvo_test::SelfSignedCertificate pair;
  velvo_test::TempDir files;
  velvo_test::LocalHttpServer backend;
  std::string nghttpx;
  std::string caFile;
  int port = 0;
  pid_t child = 0;
};

TEST_F(Http2FrontEnd, CallsInFlightShareOneConnection) {
  if (!velvo_test::kSocketsListed) GTEST_SKIP() << "this system lists no sockets of a process";
  velvo_test::emptyGatewayPool();
  if (!frontEndRuns()) GTEST_SKIP() << "nghttpx (nghttp2-proxy) does not run here";
  if (!GatewayLoop::http2()) GTEST_SKIP() << "this libcurl speaks no HTTP/2";
  for (int round = 1; round <= 2; ++round) {
    for (int code : roundAtOnce()) EXPECT_EQ(code, 200) << "round " << round;
    EXPECT_EQ(velvo_test::connectionsTo(port), 1) << "round " << round;
  }
}

TEST_F(Http2FrontEnd, WithHttp2OffEachCallInFlightHasAConnection) {
  if (!velvo_test::kSocketsListed) GTEST_SKIP() << "this system lists no sockets of a process";
  GatewayLoop::setHttp2(false);
  velvo_test::emptyGatewayPool();
  if (!frontEndRuns()) GTEST_SKIP() << "nghttpx (nghttp2-proxy) does not run here";
  for (int code : roundAtOnce()) EXPECT_EQ(code, 200);
  EXPECT_EQ(velvo_test::connectionsTo(port), kAtOnce);
}

// A call multiplexed over HTTP/2 carries its figures up as one over
// HTTP/1.1 does, and libcurl's trace of it, which lists the request's
// headers in notes of its own, never shows the Authorization value.
TEST_F(Http2FrontEnd, AnHttp2CallIsMeasuredAndTracedWithoutItsAuthorization) {
  velvo_test::emptyGatewayPool();
  if (!frontEndRuns()) GTEST_SKIP() << "nghttpx (nghttp2-proxy) does not run here";
  if (!GatewayLoop::http2()) GTEST_SKIP() << "this libcurl speaks no HTTP/2";
  const std::string secretPart = "h2-signature-7c1e0b";
  std::mutex linesMutex;  // guards lines: the loop's thread and the test
  std::vector<std::string> lines;
  velvo_platform::setLogCallback(LogLevel::Debug, [&](LogLevel, const char*, const char* text) {
    std::lock_guard<std::mutex> lock(linesMutex);
    lines.emplace_back(text);
  });
  HttpRequest request("https://127.0.0.1:" + std::to_string(port) + "/ok", HttpUtils::Post);
  request.caFile = caFile;
  request.setHeader("Authorization", "NIMBO-HMAC-SHA256 Credential=k/s, Signature=" + secretPart);
  int code = 0;
  request.perform([&code](bool, int answered, const std::string&) { code = answered; });
  velvo_platform::setLogCallback(LogLevel::Error, LogCallback());
  EXPECT_EQ(code, 200);
  EXPECT_EQ(request.attempts, 1);
  EXPECT_EQ(request.figures.httpStatus, 200);
  EXPECT_EQ(request.figures.curlCode, 0) << request.figures.curlText;
  // The front end's check opened the connection this call may reuse.
  if (!request.figures.connectionReused) {
    EXPECT_GT(request.figures.tlsMicroseconds, 0);
  }
  EXPECT_GT(request.figures.firstByteMicroseconds, 0);
  EXPECT_GE(request.figures.totalMicroseconds, request.figures.firstByteMicroseconds);
  std::lock_guard<std::mutex> lock(linesMutex);
  bool overHttp2 = false;
  bool removed = false;
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find(secretPart), std::string::npos) << line;
    overHttp2 = overHttp2 || line.find("HTTP/2 200") != std::string::npos;
    removed = removed || line.find("uthorization: [removed]") != std::string::npos;
  }
  EXPECT_TRUE(overHttp2) << "the answer came over HTTP/2";
  EXPECT_TRUE(removed) << "the trace of the request's headers ran";
}

}  // namespace
