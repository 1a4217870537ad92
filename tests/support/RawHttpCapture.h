#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace velvo_test {

// A minimal HTTP/1.1 peer on 127.0.0.1 at an ephemeral port that keeps the
// exact bytes of one request (head and body, by Content-Length), answers
// "200 OK" with `reply` as body and closes. For assertions on header line
// order and spelling, which a parsing server loses. raw() is complete once
// the client has its answer; the destructor joins the thread.
class RawHttpCapture {
 public:
  explicit RawHttpCapture(std::string reply = "{}") : reply(std::move(reply)) {
    listening = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (listening < 0 || ::bind(listening, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listening, 1) != 0 ||
        ::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      std::abort();
    }
    boundPort = ntohs(address.sin_port);
    worker = std::thread([this] { serveOne(); });
  }
  RawHttpCapture(const RawHttpCapture&) = delete;
  RawHttpCapture& operator=(const RawHttpCapture&) = delete;
  ~RawHttpCapture() {
    ::shutdown(listening, SHUT_RDWR);  // wakes accept when no client came
    worker.join();
    ::close(listening);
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
    const int client = ::accept(listening, nullptr, nullptr);
    if (client < 0) return;
    std::string data;
    char buffer[4096];
    std::size_t expected = std::string::npos;
    while (expected == std::string::npos || data.size() < expected) {
      const ssize_t n = ::recv(client, buffer, sizeof(buffer), 0);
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
    ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
    ::close(client);
  }

  std::string reply;
  int listening = -1;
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
  RefusingPort() {
    socketFd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (socketFd < 0 || ::bind(socketFd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      std::abort();
    }
    boundPort = ntohs(address.sin_port);
  }
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  ~RefusingPort() { ::close(socketFd); }

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(boundPort) + path;
  }

 private:
  int socketFd = -1;
  int boundPort = 0;
};

}  // namespace velvo_test
