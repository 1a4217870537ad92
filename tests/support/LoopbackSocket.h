#pragma once

// The few socket calls of the raw test peers, over BSD sockets or Winsock.
#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cstddef>
#include <cstdlib>

namespace velvo_test {

#if defined(_WIN32)
using SocketHandle = SOCKET;
constexpr SocketHandle kNoSocket = INVALID_SOCKET;
#else
using SocketHandle = int;
constexpr SocketHandle kNoSocket = -1;
#endif

// A TCP socket bound to 127.0.0.1 at an ephemeral port, listening when
// `backlog` is above 0. Aborts when the system refuses; `port` receives the
// bound port.
inline SocketHandle bindLoopback(int backlog, int& port) {
#if defined(_WIN32)
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  if (!started) std::abort();
#endif
  const SocketHandle handle = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (handle == kNoSocket || ::bind(handle, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      (backlog > 0 && ::listen(handle, backlog) != 0) ||
      ::getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::abort();
  }
  port = ntohs(address.sin_port);
  return handle;
}

// Receives up to `size` bytes; the count, 0 at the end, negative on error.
inline long receiveSome(SocketHandle handle, char* buffer, std::size_t size) {
  return static_cast<long>(::recv(handle, buffer, static_cast<int>(size), 0));
}

inline void sendAll(SocketHandle handle, const char* data, std::size_t size) {
#if defined(_WIN32)
  ::send(handle, data, static_cast<int>(size), 0);
#else
  ::send(handle, data, size, MSG_NOSIGNAL);
#endif
}

// Wakes a thread waiting in accept on `handle`. POSIX: a shutdown does,
// and the socket stays to be closed. Windows: only closing it does, so it
// is closed here and `handle` becomes kNoSocket.
inline void stopListening(SocketHandle& handle) {
#if defined(_WIN32)
  ::closesocket(handle);
  handle = kNoSocket;
#else
  ::shutdown(handle, SHUT_RDWR);
#endif
}

inline void closeSocket(SocketHandle handle) {
  if (handle == kNoSocket) return;
#if defined(_WIN32)
  ::closesocket(handle);
#else
  ::close(handle);
#endif
}

}  // namespace velvo_test
