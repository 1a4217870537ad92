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
#include <sys/time.h>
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

// Sends up to `size` bytes; the count, or 0 or less on error. Never raises
// SIGPIPE.
inline long sendSome(SocketHandle handle, const char* data, std::size_t size) {
#if defined(_WIN32)
  return static_cast<long>(::send(handle, data, static_cast<int>(size), 0));
#else
  return static_cast<long>(::send(handle, data, size, MSG_NOSIGNAL));
#endif
}

inline void sendAll(SocketHandle handle, const char* data, std::size_t size) {
  std::size_t sent = 0;
  while (sent < size) {
    const long n = sendSome(handle, data + sent, size - sent);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

// Receives and sends on `handle` give up after `seconds`.
inline void setTransferTimeouts(SocketHandle handle, int seconds) {
#if defined(_WIN32)
  const DWORD limit = static_cast<DWORD>(seconds) * 1000;
  const char* value = reinterpret_cast<const char*>(&limit);
#else
  const timeval limit{seconds, 0};
  const void* value = &limit;
#endif
  ::setsockopt(handle, SOL_SOCKET, SO_RCVTIMEO, value, sizeof(limit));
  ::setsockopt(handle, SOL_SOCKET, SO_SNDTIMEO, value, sizeof(limit));
}

// Closing `handle` then sends a reset rather than an orderly end.
inline void resetOnClose(SocketHandle handle) {
  linger reset{};
  reset.l_onoff = 1;
  reset.l_linger = 0;
  ::setsockopt(handle, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&reset), sizeof(reset));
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
