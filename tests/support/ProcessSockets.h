#pragma once

// The IPv4 TCP sockets this process holds open, found by asking each file
// descriptor: which connections a client keeps, what a server accepted.
// Linux and other POSIX systems; elsewhere the list is empty.
#if !defined(_WIN32)
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#endif

#include <algorithm>
#include <vector>

namespace velvo_test {

// Whether openTcpSockets can see anything on this system.
#if defined(_WIN32)
constexpr bool kSocketsListed = false;
#else
constexpr bool kSocketsListed = true;
#endif

struct OpenSocket {
  int fd;
  int localPort;
  int peerPort;    // 0 for a listening socket
  bool listening;
};

inline std::vector<OpenSocket> openTcpSockets() {
  std::vector<OpenSocket> sockets;
#if !defined(_WIN32)
  rlimit limit{};
  const int highest = ::getrlimit(RLIMIT_NOFILE, &limit) == 0
                          ? static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 65536))
                          : 1024;
  for (int fd = 0; fd < highest; ++fd) {
    sockaddr_in local{};
    socklen_t length = sizeof(local);
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
        local.sin_family != AF_INET) {
      continue;
    }
    int type = 0;
    socklen_t typeLength = sizeof(type);
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLength) != 0 || type != SOCK_STREAM) continue;
    int accepting = 0;
    socklen_t acceptingLength = sizeof(accepting);
    ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &acceptingLength);
    sockaddr_in peer{};
    length = sizeof(peer);
    const bool connected = ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0;
    sockets.push_back({fd, ntohs(local.sin_port), connected ? ntohs(peer.sin_port) : 0, accepting != 0});
  }
#endif
  return sockets;
}

// Connections of this process to `port` (a client's side).
inline int connectionsTo(int port) {
  const auto sockets = openTcpSockets();
  return static_cast<int>(std::count_if(sockets.begin(), sockets.end(),
                                        [port](const OpenSocket& s) { return s.peerPort == port; }));
}

// Connections accepted on `port` (a server's side).
inline int connectionsAcceptedOn(int port) {
  const auto sockets = openTcpSockets();
  return static_cast<int>(std::count_if(sockets.begin(), sockets.end(), [port](const OpenSocket& s) {
    return s.localPort == port && !s.listening && s.peerPort != 0;
  }));
}

// Shuts down every connection accepted on `port`, so that a server thread
// waiting on a kept one sees its end at once. Nothing where sockets cannot
// be listed.
inline void shutDownConnectionsAcceptedOn(int port) {
#if !defined(_WIN32)
  for (const OpenSocket& s : openTcpSockets()) {
    if (s.localPort == port && !s.listening && s.peerPort != 0) ::shutdown(s.fd, SHUT_RDWR);
  }
#else
  (void)port;
#endif
}

}  // namespace velvo_test
