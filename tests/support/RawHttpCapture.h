#pragma once

#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "support/LoopbackSocket.h"

namespace velvo_test {

// A minimal HTTP/1.1 peer on 127.0.0.1 at an ephemeral port that keeps the
// exact bytes of one request (head and body, by Content-Length), answers
// "200 OK" with `reply` as body and closes. For assertions on header line
// order and spelling, which a parsing server loses. raw() is complete once
// the client has its answer; the destructor joins the thread.
class RawHttpCapture {
 public:
  explicit RawHttpCapture(std::string reply = "{}") : reply(std::move(reply)) {
    listening = bindLoopback(1, boundPort);
    worker = std::thread([this] { serveOne(); });
  }
  RawHttpCapture(const RawHttpCapture&) = delete;
  RawHttpCapture& operator=(const RawHttpCapture&) = delete;
  ~RawHttpCapture() {
    stopListening(listening);  // wakes accept when no client came
    worker.join();
    closeSocket(listening);
  }

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(boundPort) + path;
  }
  std::string raw() const {
    std::lock_guard<std::mutex> lock(mutex);
    return captured;
  }

 private:
  void serveOne() {
    const SocketHandle client = ::accept(listening, nullptr, nullptr);
    if (client == kNoSocket) return;
    std::string data;
    char buffer[4096];
    std::size_t expected = std::string::npos;
    while (expected == std::string::npos || data.size() < expected) {
      const long n = receiveSome(client, buffer, sizeof(buffer));
      if (n <= 0) break;
      data.append(buffer, static_cast<std::size_t>(n));
      const auto headEnd = data.find("\r\n\r\n");
      if (expected == std::string::npos && headEnd != std::string::npos) {
        std::size_t bodyLength = 0;
        const auto at = data.find("\r\nContent-Length: ");
        if (at != std::string::npos && at < headEnd) {
          bodyLength = std::strtoul(data.c_str() + at + 18, nullptr, 10);
        }
        expected = headEnd + 4 + bodyLength;
      }
    }
    {
      std::lock_guard<std::mutex> lock(mutex);
      captured = data;
    }
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(reply.size()) +
                               "\r\nConnection: close\r\n\r\n" + reply;
    sendAll(client, answer.data(), answer.size());
    closeSocket(client);
  }

  std::string reply;
  SocketHandle listening = kNoSocket;
  int boundPort = 0;
  std::thread worker;
  // Guards `captured`; written by the worker thread, read by the test.
  mutable std::mutex mutex;
  std::string captured;
};

// A port on 127.0.0.1 that is bound but never listens, so every connection
// to it is refused at once, for as long as the object lives.
class RefusingPort {
 public:
  RefusingPort() { socketFd = bindLoopback(0, boundPort); }
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  ~RefusingPort() { closeSocket(socketFd); }

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(boundPort) + path;
  }

 private:
  SocketHandle socketFd = kNoSocket;
  int boundPort = 0;
};

}  // namespace velvo_test
