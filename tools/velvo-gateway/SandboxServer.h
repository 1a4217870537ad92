#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

#include "DemoCatalogue.h"
#include "Envelope.h"
#include "SignatureCheck.h"
#include "gateway/GatewaySettings.h"

namespace velvo_gateway {

// What the sandbox is started with.
struct SandboxOptions {
  nimbo_signer::GatewaySettings keys;         // region, service and key pair; baseUrl unused
  std::chrono::seconds allowedSkew{900};      // accepted distance of a request's date
  int mediaKibPerSecond = 0;                  // pace of the file route; 0: as fast as it goes
  std::FILE* log = nullptr;                   // one line per request when not null
  // Connections are kept as a gateway keeps them: this many requests on
  // one, closed after this long unused; one worker thread per connection
  // being served or kept, this many in all.
  std::size_t requestsPerConnection = 10000;
  std::chrono::seconds keepAliveIdle{75};
  std::size_t workerThreads = 512;
  // HTTPS with this certificate and private key (PEM files); both empty:
  // plain HTTP.
  std::string tlsCertificateFile;
  std::string tlsKeyFile;
};

// The local stand-in for the API gateway and the music service: on
// 127.0.0.1, it checks the signature of every POST and answers the four
// endpoints of the music service from the demo catalogue
//   POST /music/api/resMusic/searchMusic
//   POST /music/api/resMusic/searchInspire
//   POST /music/api/resMusic/viewInspire/<collection id>
//   POST /music/api/resMusic/download
// with the service's envelopes, and serves the tracks' WAV files, unsigned,
// at GET /media/<id>.wav (the address a download answer names).
//
// Over HTTPS when the options name a certificate and key, else plain HTTP.
// Connections stay open between requests (see SandboxOptions), answers go
// out without waiting to fill a packet (TCP_NODELAY), and the listening
// queue holds kListenBacklog connections waiting to be accepted.
//
// Thread safety: bind, run and stop may be called from different threads;
// requests are served on the server's worker threads.
class SandboxServer {
 public:
  static constexpr int kListenBacklog = 1024;

  explicit SandboxServer(SandboxOptions options);
  SandboxServer(const SandboxServer&) = delete;
  SandboxServer& operator=(const SandboxServer&) = delete;

  // Binds 127.0.0.1:`port` (0: a free port). Returns the port, or -1
  // (also when the certificate or key of HTTPS cannot be used: see
  // tlsUsable).
  int bind(int port);
  // False when HTTPS was asked for and its certificate or key could not be
  // read or do not belong together.
  bool tlsUsable() const { return http->is_valid(); }
  // Serves until stop; returns false when the server could not run.
  bool run();
  // Ends run from any thread and shuts down the connections clients keep;
  // returns at once.
  void stop();
  // Whether run is serving.
  bool running() const;

  // The bound port, 0 before.
  int port() const { return boundPort; }
  // "http://127.0.0.1:<port>" (https for HTTPS) once bound.
  std::string baseUrl() const;
  const DemoCatalogue& catalogue() const { return demo; }

 private:
  void installRoutes();
  // The signature check of a POST; true when the request may go on,
  // otherwise `response` holds the 401 envelope.
  bool admit(const httplib::Request& request, httplib::Response& response);
  Answer searchMusic(const httplib::Request& request);
  Answer searchInspire(const httplib::Request& request);
  Answer viewInspire(const httplib::Request& request);
  Answer download(const httplib::Request& request);
  void serveMedia(const httplib::Request& request, httplib::Response& response);
  std::string nextRequestId();

  SandboxOptions options;
  DemoCatalogue demo;  // read-only after construction
  SignatureCheck signatures;
  std::unique_ptr<httplib::Server> http;  // an httplib::SSLServer for HTTPS
  std::atomic<int> boundPort{0};
  std::atomic<int> listeningSocket{-1};  // set while binding, on the binding thread
  std::atomic<long long> requestCounter{0};
  std::atomic<long long> downloadCounter{0};
};

}  // namespace velvo_gateway
