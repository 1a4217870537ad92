#include "AcceptedConnections.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#endif

#include <algorithm>
#include <cstdint>

namespace velvo_gateway {
namespace {

#ifdef _WIN32
using Socket = SOCKET;
using Length = int;
constexpr int kBothWays = SD_BOTH;
#else
using Socket = int;
using Length = socklen_t;
constexpr int kBothWays = SHUT_RDWR;
#endif

// A connected socket (it has a peer) on our port that is not the listening
// one: a connection a client made to us. Shut down both ways.
void shutDownIfAccepted(Socket socket, int port) {
  sockaddr_in local{};
  sockaddr_in peer{};
  Length localLength = sizeof(local);
  Length peerLength = sizeof(peer);
  int accepting = 1;
  Length acceptingLength = sizeof(accepting);
  if (::getsockname(socket, reinterpret_cast<sockaddr*>(&local), &localLength) == 0 &&
      local.sin_family == AF_INET && ntohs(local.sin_port) == port &&
      ::getsockopt(socket, SOL_SOCKET, SO_ACCEPTCONN, reinterpret_cast<char*>(&accepting), &acceptingLength) ==
          0 &&
      accepting == 0 && ::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0) {
    ::shutdown(socket, kBothWays);
  }
}

}  // namespace

void shutDownAcceptedConnections(int port) {
#ifdef _WIN32
  // Sockets are kernel handles, multiples of 4; asking a handle that is
  // not a socket fails at once.
  for (std::uintptr_t handle = 4; handle < (1u << 18); handle += 4) {
    shutDownIfAccepted(static_cast<Socket>(handle), port);
  }
#else
  rlimit limit{};
  const int highest = ::getrlimit(RLIMIT_NOFILE, &limit) == 0
                          ? static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 65536))
                          : 1024;
  for (int fd = 0; fd < highest; ++fd) shutDownIfAccepted(fd, port);
#endif
}

}  // namespace velvo_gateway
