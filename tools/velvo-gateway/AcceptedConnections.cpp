#include "AcceptedConnections.h"

#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>

namespace velvo_gateway {

void shutDownAcceptedConnections(int port) {
  rlimit limit{};
  const int highest = ::getrlimit(RLIMIT_NOFILE, &limit) == 0
                          ? static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 65536))
                          : 1024;
  for (int fd = 0; fd < highest; ++fd) {
    sockaddr_in local{};
    sockaddr_in peer{};
    socklen_t localLength = sizeof(local);
    socklen_t peerLength = sizeof(peer);
    int accepting = 1;
    socklen_t acceptingLength = sizeof(accepting);
    // A connected socket (it has a peer) on our port that is not the
    // listening one: a connection a client made to us.
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) == 0 &&
        local.sin_family == AF_INET && ntohs(local.sin_port) == port &&
        ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &acceptingLength) == 0 && accepting == 0 &&
        ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0) {
      ::shutdown(fd, SHUT_RDWR);
    }
  }
}

}  // namespace velvo_gateway
