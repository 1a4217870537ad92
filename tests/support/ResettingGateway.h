#pragma once

#include <atomic>
#include <cstdlib>
#include <list>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/LoopbackSocket.h"

namespace velvo_test {

// A raw HTTP/1.1 gateway on 127.0.0.1 at an ephemeral port that keeps its
// connections open and, after reading every `resetEvery`th request (over
// all connections), resets that connection without answering: the failure
// of a kept connection after the request went out. A connection's first
// request is never the one reset (a fresh connection is not a kept one):
// the reset falls to the next request read on a kept connection. Every other request is
// answered 200 with `answer`, or 401 when its "x-nimbo-nonce" was seen
// before, as a gateway refuses a replay. One thread per connection; the
// destructor stops accepting and joins every thread.
class ResettingGateway {
 public:
  ResettingGateway(int resetEvery, std::string answer)
      : resetEvery(resetEvery), answer(std::move(answer)) {
    listening = bindLoopback(1024, boundPort);
    acceptor = std::thread([this] { acceptLoop(); });
  }
  ResettingGateway(const ResettingGateway&) = delete;
  ResettingGateway& operator=(const ResettingGateway&) = delete;
  ~ResettingGateway() {
    stopping = true;
    stopListening(listening);
    acceptor.join();
    closeSocket(listening);
    std::list<std::thread> threads;
    {
      std::lock_guard<std::mutex> lock(mutex);
      threads.swap(connections);
    }
    for (std::thread& thread : threads) thread.join();
  }

  std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(boundPort); }

  int requestsRead() const { return read.load(); }
  int resets() const { return resetCount.load(); }
  int replays() const { return replayCount.load(); }
  int connectionsAccepted() const { return accepted.load(); }
  // The nonces of the requests answered 200, in the order answered.
  std::vector<std::string> answeredNonces() {
    std::lock_guard<std::mutex> lock(mutex);
    return answered;
  }

 private:
  void acceptLoop() {
    while (!stopping) {
      const SocketHandle client = ::accept(listening, nullptr, nullptr);
      if (client == kNoSocket) {
        if (stopping) return;
        continue;
      }
      ++accepted;
      std::lock_guard<std::mutex> lock(mutex);
      connections.emplace_back([this, client] { serve(client); });
    }
  }

  // Reads one request's head and body into `request`, keeping bytes that
  // follow in `pending`; false when the client went first.
  static bool readRequest(SocketHandle client, std::string& pending, std::string& request) {
    char buffer[16384];
    while (true) {
      const auto headEnd = pending.find("\r\n\r\n");
      if (headEnd != std::string::npos) {
        std::size_t bodyLength = 0;
        for (const char* name : {"\r\nContent-Length: ", "\r\ncontent-length: "}) {
          const auto at = pending.find(name);
          if (at != std::string::npos && at < headEnd) {
            bodyLength = std::strtoul(pending.c_str() + at + 18, nullptr, 10);
          }
        }
        const std::size_t whole = headEnd + 4 + bodyLength;
        if (pending.size() >= whole) {
          request = pending.substr(0, whole);
          pending.erase(0, whole);
          return true;
        }
      }
      const long n = receiveSome(client, buffer, sizeof(buffer));
      if (n <= 0) return false;
      pending.append(buffer, static_cast<std::size_t>(n));
    }
  }

  static std::string nonceOf(const std::string& request) {
    const std::string key = "\r\nx-nimbo-nonce:";
    const auto at = request.find(key);
    if (at == std::string::npos) return std::string();
    auto start = at + key.size();
    while (start < request.size() && request[start] == ' ') ++start;
    return request.substr(start, request.find("\r\n", start) - start);
  }

  void serve(SocketHandle client) {
    setTransferTimeouts(client, 10);
    std::string pending;
    std::string request;
    bool kept = false;
    while (!stopping && readRequest(client, pending, request)) {
      // The nonce counts as seen once the request was read, answered or not.
      bool replay = false;
      const std::string nonce = nonceOf(request);
      {
        std::lock_guard<std::mutex> lock(mutex);
        replay = !nonces.insert(nonce).second;
      }
      if (++read % resetEvery == 0) ++owed;
      if (kept && takeOwedReset()) {
        if (replay) ++replayCount;
        ++resetCount;
        resetOnClose(client);
        break;
      }
      kept = true;
      if (replay) ++replayCount;
      if (!replay) {
        std::lock_guard<std::mutex> lock(mutex);
        answered.push_back(nonce);
      }
      const std::string body = replay ? std::string(R"({"code":401})") : answer;
      const std::string reply = std::string(replay ? "HTTP/1.1 401 Unauthorized" : "HTTP/1.1 200 OK") +
                                "\r\nContent-Type: application/json\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body;
      sendAll(client, reply.data(), reply.size());
    }
    closeSocket(client);
  }

  bool takeOwedReset() {
    int due = owed.load();
    while (due > 0) {
      if (owed.compare_exchange_weak(due, due - 1)) return true;
    }
    return false;
  }

  const int resetEvery;
  const std::string answer;
  SocketHandle listening = kNoSocket;
  int boundPort = 0;
  std::atomic<bool> stopping{false};
  std::atomic<int> read{0};
  std::atomic<int> resetCount{0};
  std::atomic<int> owed{0};  // resets due and not yet made
  std::atomic<int> replayCount{0};
  std::atomic<int> accepted{0};
  std::thread acceptor;
  // Guards connections, nonces and answered; the acceptor, connection
  // threads and the test.
  std::mutex mutex;
  std::list<std::thread> connections;
  std::set<std::string> nonces;
  std::vector<std::string> answered;
};

}  // namespace velvo_test
