#pragma once

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/LoopbackSocket.h"

namespace velvo_test {

// How one answer goes wrong, or not.
enum class PeerFault {
  None,               // a well-formed answer with the right length
  CloseBeforeAnswer,  // the request is read, then the connection closes
  CloseInHead,        // half a status line and headers, then close
  CloseInBody,        // the right length announced, half the body sent, then close
  ResetInBody,        // as CloseInBody, but the connection is reset
  Slow,               // a well-formed answer sent in small pieces with pauses
  LengthTooShort,     // the length announced is half the body that follows
  LengthTooLong,      // twice the body's length announced, then close
  NotHttp,            // bytes that are no HTTP answer at all
  Truncated,          // a well-formed answer of the body cut at `cut`, its length announced
  CloseWithoutLength, // no length announced, the body cut at `cut`, then close
  EndlessChunks,      // chunked, the body sent again and again until the client goes
};

// One answer of the peer: the fault, the status and the body it is built on.
struct PeerReply {
  PeerFault fault = PeerFault::None;
  int status = 200;
  std::string body;
  // Where CloseInHead cuts the head and CloseInBody and ResetInBody the
  // body, as a fraction of its length.
  double cut = 0.5;
  // Waited before anything is sent.
  std::chrono::milliseconds delay{0};
  // Further header lines ("Name: value"), sent after Content-Length.
  std::vector<std::string> headers{};
};

// One request as the peer read it: the whole head and the body.
struct PeerRequest {
  std::string method;
  std::string path;
  std::string raw;  // request line, headers and body as received
  std::string body;

  // The value of the first header line called `name` (letter case as
  // sent), or empty text.
  std::string header(const std::string& name) const {
    const std::string key = "\r\n" + name + ": ";
    const auto headEnd = raw.find("\r\n\r\n");
    const auto at = raw.find(key);
    if (at == std::string::npos || at >= headEnd) return std::string();
    const auto start = at + key.size();
    return raw.substr(start, raw.find("\r\n", start) - start);
  }
};

// A raw HTTP/1.1 peer on 127.0.0.1 at an ephemeral port, for tests of what
// the library does with answers that a well-behaved server never sends. It
// reads each request (head, then the body by Content-Length), asks the
// responder for a reply and sends it, faults included, on a thread of its
// own per connection; one request per connection. Slow replies stop early
// once the peer is being destroyed. Every request received is recorded.
// The destructor stops accepting and joins every thread.
class FaultyHttpPeer {
 public:
  using Responder = std::function<PeerReply(const PeerRequest& request)>;

  // `responder` runs on the connection threads, several at a time.
  explicit FaultyHttpPeer(Responder responder) : responder(std::move(responder)) {
    listening = bindLoopback(1024, boundPort);
    acceptor = std::thread([this] { acceptLoop(); });
  }
  FaultyHttpPeer(const FaultyHttpPeer&) = delete;
  FaultyHttpPeer& operator=(const FaultyHttpPeer&) = delete;
  ~FaultyHttpPeer() {
    stopping = true;
    stopListening(listening);  // wakes accept
    acceptor.join();
    closeSocket(listening);
    std::list<Connection> threads;
    {
      std::lock_guard<std::mutex> lock(mutex);
      threads.swap(connections);
    }
    for (Connection& connection : threads) connection.thread.join();
  }

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(boundPort) + path;
  }
  int port() const { return boundPort; }

  std::vector<PeerRequest> requests() const {
    std::lock_guard<std::mutex> lock(mutex);
    return received;
  }

  // How many chunks EndlessChunks answers have sent in all.
  long long endlessChunksSent() const { return chunksSent.load(); }

 private:
  void acceptLoop() {
    while (!stopping) {
      const SocketHandle client = ::accept(listening, nullptr, nullptr);
      if (client == kNoSocket) {
        if (stopping) return;
        continue;
      }
      std::lock_guard<std::mutex> lock(mutex);
      // Threads of finished connections are joined as new ones come.
      for (auto it = connections.begin(); it != connections.end();) {
        if (it->done->load()) {
          it->thread.join();
          it = connections.erase(it);
        } else {
          ++it;
        }
      }
      auto done = std::make_shared<std::atomic<bool>>(false);
      connections.push_back({std::thread([this, client, done] {
                               serve(client);
                               *done = true;
                             }),
                             done});
    }
  }

  static bool sendAll(SocketHandle client, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
      const long n = sendSome(client, data.data() + sent, data.size() - sent);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }

  // Reads one request; false when the client went before it was whole.
  static bool readRequest(SocketHandle client, PeerRequest& request) {
    std::string data;
    char buffer[16384];
    std::size_t expected = std::string::npos;
    while (expected == std::string::npos || data.size() < expected) {
      const long n = receiveSome(client, buffer, sizeof(buffer));
      if (n <= 0) return false;
      data.append(buffer, static_cast<std::size_t>(n));
      const auto headEnd = data.find("\r\n\r\n");
      if (expected == std::string::npos && headEnd != std::string::npos) {
        std::size_t bodyLength = 0;
        for (const char* name : {"\r\nContent-Length: ", "\r\ncontent-length: "}) {
          const auto at = data.find(name);
          if (at != std::string::npos && at < headEnd) {
            bodyLength = std::strtoul(data.c_str() + at + 18, nullptr, 10);
          }
        }
        expected = headEnd + 4 + bodyLength;
        const auto methodEnd = data.find(' ');
        const auto pathEnd = data.find(' ', methodEnd + 1);
        if (methodEnd == std::string::npos || pathEnd == std::string::npos) return false;
        request.method = data.substr(0, methodEnd);
        request.path = data.substr(methodEnd + 1, pathEnd - methodEnd - 1);
      }
    }
    request.raw = data;
    request.body = data.substr(data.find("\r\n\r\n") + 4);
    return true;
  }

  // The head of `reply`, announcing `length`: a number, or none
  // ("close": the body ends with the connection) or "chunked".
  static std::string head(const PeerReply& reply, std::size_t length) {
    return head(reply, "Content-Length: " + std::to_string(length));
  }
  static std::string head(const PeerReply& reply, const std::string& framing) {
    const int status = reply.status;
    std::string text = "HTTP/1.1 " + std::to_string(status) +
                       (status == 200 ? " OK" : status == 206 ? " Partial Content" : " Error") +
                       "\r\nContent-Type: application/octet-stream\r\n";
    if (framing == "chunked") {
      text += "Transfer-Encoding: chunked\r\n";
    } else if (framing != "close") {
      text += framing + "\r\n";
    }
    for (const std::string& line : reply.headers) text += line + "\r\n";
    return text + "Connection: close\r\n\r\n";
  }

  static std::size_t cutPoint(std::size_t size, double fraction) {
    const auto at = static_cast<std::size_t>(static_cast<double>(size) * fraction);
    return at >= size ? (size == 0 ? 0 : size - 1) : at;
  }

  void pause(std::chrono::milliseconds duration) {
    const auto end = std::chrono::steady_clock::now() + duration;
    while (!stopping && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  void answer(SocketHandle client, const PeerReply& reply) {
    const std::string& body = reply.body;
    if (reply.delay.count() > 0) pause(reply.delay);
    switch (reply.fault) {
      case PeerFault::None:
        sendAll(client, head(reply, body.size()) + body);
        break;
      case PeerFault::CloseBeforeAnswer:
        break;
      case PeerFault::CloseInHead: {
        const std::string text = head(reply, body.size());
        sendAll(client, text.substr(0, cutPoint(text.size(), reply.cut)));
        break;
      }
      case PeerFault::CloseInBody:
      case PeerFault::ResetInBody:
        if (sendAll(client, head(reply, body.size()) + body.substr(0, cutPoint(body.size(), reply.cut))) &&
            reply.fault == PeerFault::ResetInBody) {
          resetOnClose(client);
        }
        break;
      case PeerFault::Slow: {
        const std::string text = head(reply, body.size()) + body;
        const std::size_t pieces = 8;
        const std::size_t piece = text.size() / pieces + 1;
        for (std::size_t at = 0; at < text.size() && !stopping; at += piece) {
          if (!sendAll(client, text.substr(at, piece))) break;
          pause(std::chrono::milliseconds(40));
        }
        break;
      }
      case PeerFault::LengthTooShort:
        sendAll(client, head(reply, body.size() / 2) + body);
        break;
      case PeerFault::LengthTooLong:
        sendAll(client, head(reply, body.size() * 2 + 1) + body);
        break;
      case PeerFault::NotHttp:
        sendAll(client, "SSH-2.0-not-a-web-server\r\n\x01\x02\x03" + body.substr(0, 16));
        break;
      case PeerFault::Truncated: {
        const std::string part = body.substr(0, cutPoint(body.size(), reply.cut));
        sendAll(client, head(reply, part.size()) + part);
        break;
      }
      case PeerFault::CloseWithoutLength:
        sendAll(client, head(reply, "close") + body.substr(0, cutPoint(body.size(), reply.cut)));
        break;
      case PeerFault::EndlessChunks: {
        if (!sendAll(client, head(reply, "chunked"))) break;
        std::ostringstream size;
        size << std::hex << body.size();
        const std::string chunk = size.str() + "\r\n" + body + "\r\n";
        while (!stopping && !body.empty() && sendAll(client, chunk)) {
          chunksSent.fetch_add(1);
        }
        break;
      }
    }
  }

  void serve(SocketHandle client) {
    setTransferTimeouts(client, 10);  // a client that stalls cannot keep the thread
    PeerRequest request;
    if (readRequest(client, request)) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        received.push_back(request);
      }
      answer(client, responder(request));
    }
    closeSocket(client);
  }

  struct Connection {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  Responder responder;
  SocketHandle listening = kNoSocket;
  int boundPort = 0;
  std::atomic<bool> stopping{false};
  std::atomic<long long> chunksSent{0};
  std::thread acceptor;
  // Guards connections and received; touched by the acceptor, the
  // connection threads and the test's thread.
  mutable std::mutex mutex;
  std::list<Connection> connections;
  std::vector<PeerRequest> received;
};

}  // namespace velvo_test
