#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/CallTimeLimits.h"
#include "support/ProcessSockets.h"
#include "support/SelfSignedCertificate.h"

namespace velvo_test {

// One request as the server received it.
struct ReceivedRequest {
  std::string method;
  std::string path;
  httplib::Headers headers;  // names compared without letter case
  std::string body;
  int remotePort = 0;  // the client's port: one per connection

  bool hasHeader(const std::string& name) const { return headers.find(name) != headers.end(); }
  std::string header(const std::string& name) const {
    const auto found = headers.find(name);
    return found == headers.end() ? std::string() : found->second;
  }
};

// A cpp-httplib server (plain, TLS with a fresh self-signed certificate, or
// TLS with a certificate of the test's) on 127.0.0.1 at an ephemeral port.
// Register handlers on server(), then start(): it binds, listens on its own
// thread and waits until the server runs. Every request that reaches a
// response is recorded, body included, before the response goes out. The
// destructor wakes handlers waiting in pause(), stops the server, ends the
// connections clients keep (which cpp-httplib would otherwise wait on until
// their idle limit) and joins its thread.
class LocalHttpServer {
 public:
  enum class Transport { Plain, Tls };

  explicit LocalHttpServer(Transport transport = Transport::Plain) : tls(transport == Transport::Tls) {
    if (tls) {
      certificate = std::make_unique<SelfSignedCertificate>();
      http = std::make_unique<httplib::SSLServer>(certificate->certificate(), certificate->privateKey());
    } else {
      http = std::make_unique<httplib::Server>();
    }
    configure();
  }
  // TLS with the given certificate and key; the server holds its own
  // references to both.
  LocalHttpServer(X509* certificate, EVP_PKEY* key)
      : tls(true), http(std::make_unique<httplib::SSLServer>(certificate, key)) {
    configure();
  }
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  ~LocalHttpServer() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stopping = true;
    }
    wake.notify_all();
    if (listener.joinable()) {
      http->stop();
      shutDownConnectionsAcceptedOn(boundPort);
      listener.join();
    }
  }

  httplib::Server& server() { return *http; }

  // TLS sessions this server resumed so far (0 for a plain server).
  long resumedSessions() const {
    const auto* secure = dynamic_cast<const httplib::SSLServer*>(http.get());
    return secure == nullptr ? 0 : SSL_CTX_sess_hits(secure->ssl_context());
  }
  // TLS handshakes this server completed in full, without resuming.
  long fullHandshakes() const {
    const auto* secure = dynamic_cast<const httplib::SSLServer*>(http.get());
    if (secure == nullptr) return 0;
    return SSL_CTX_sess_accept_good(secure->ssl_context()) - SSL_CTX_sess_hits(secure->ssl_context());
  }

  // Binds to 127.0.0.1 and serves on a thread; aborts when it cannot.
  void start() {
    boundPort = http->bind_to_any_port("127.0.0.1");
    if (boundPort <= 0) std::abort();
    // cpp-httplib listens with the small queue it was built with (5); a
    // burst of calls at once connects within a millisecond, and the kernel
    // would drop what overflows into the clients' retry a second later.
    // Listening again on the bound socket sets a queue for a burst.
    if (::listen(listeningSocket, 1024) != 0) std::abort();
    listener = std::thread([this] { http->listen_after_bind(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!http->is_running()) {
      if (std::chrono::steady_clock::now() > deadline) std::abort();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  int port() const { return boundPort; }
  // "http://127.0.0.1:<port>" (https for TLS) followed by `path`; with
  // `host`, that name instead of the address.
  std::string url(const std::string& path, const std::string& host = "127.0.0.1") const {
    return std::string(tls ? "https" : "http") + "://" + host + ":" + std::to_string(boundPort) + path;
  }

  std::vector<ReceivedRequest> requests() const {
    std::lock_guard<std::mutex> lock(mutex);
    return received;
  }

  // For a handler that must stall: waits `duration` or until the server is
  // being destroyed, whichever comes first.
  void pause(std::chrono::milliseconds duration) {
    std::unique_lock<std::mutex> lock(mutex);
    wake.wait_for(lock, duration, [this] { return stopping; });
  }

 private:
  void configure() {
    giveGatewayCallsTheTimeOfALoadedMachine();
    http->set_socket_options([this](socket_t socket) {
      httplib::default_socket_options(socket);
      listeningSocket = socket;
    });
    // The library keeps its connections, and each kept one holds a worker
    // of cpp-httplib while idle: enough workers that calls at once never
    // queue behind idle connections, whatever the machine's core count.
    http->new_task_queue = [] { return new httplib::ThreadPool(64); };
    http->set_post_routing_handler([this](const httplib::Request& request, httplib::Response&) {
      std::lock_guard<std::mutex> lock(mutex);
      received.push_back(
          {request.method, request.path, request.headers, request.body, request.remote_port});
    });
  }

  bool tls;
  std::unique_ptr<SelfSignedCertificate> certificate;
  std::unique_ptr<httplib::Server> http;
  int boundPort = 0;
  socket_t listeningSocket = INVALID_SOCKET;
  std::thread listener;

  // Guards `received` and `stopping`; touched by the server's worker threads
  // and by the test's thread.
  mutable std::mutex mutex;
  std::condition_variable wake;
  std::vector<ReceivedRequest> received;
  bool stopping = false;
};

}  // namespace velvo_test
