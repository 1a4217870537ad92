// velvo_latency_proxy: a TCP proxy on 127.0.0.1 that makes loopback behave
// like a network of a given round trip, for the network benchmark.
//
//   velvo_latency_proxy --target PORT --rtt-ms N [--port P] [--rate-mbit M]
//                       [--count-file F]
//
// Every chunk read from either side is passed on half a round trip after it
// arrived, in order; with a rate, each direction of a connection is also a
// line of M Mbit/s, so a chunk goes out only once the line has carried the
// ones before it (0, the default: no limit). A new connection costs one extra round trip before
// anything passes (the handshake a real network would add). The end of a
// stream (or a reset) is passed on the same way, as a shutdown of the other
// side's sending direction. The first line on standard output is the
// listening port. With a count file, the number of connections accepted so
// far is written to it (one decimal line) after each accept, for a client
// that counts the connections it opens. Runs until killed.
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

struct Chunk {
  std::string data;  // empty: the stream ended
  Clock::time_point due;
};

// One direction of a connection: a reader thread stamps each chunk with its
// due time, a writer thread sends it then. Guards its queue with `mutex`.
class Direction {
 public:
  Direction(int from, int to, Clock::duration delay, double bytesPerSecond)
      : from(from), to(to), delay(delay), bytesPerSecond(bytesPerSecond) {}

  void run() {
    std::thread writer([this] { write(); });
    char buffer[64 * 1024];
    for (;;) {
      const ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
      Clock::time_point sent = Clock::now();
      if (bytesPerSecond > 0 && n > 0) {
        // The chunk leaves once the line is free and has carried it.
        lineFree = std::max(lineFree, sent) +
                   std::chrono::duration_cast<Clock::duration>(
                       std::chrono::duration<double>(static_cast<double>(n) / bytesPerSecond));
        sent = lineFree;
      } else if (bytesPerSecond > 0) {
        sent = std::max(lineFree, sent);  // the end follows the data
      }
      std::lock_guard<std::mutex> lock(mutex);
      queue.push_back({n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string(),
                       sent + delay});
      ready.notify_one();
      if (n <= 0) break;
    }
    writer.join();
  }

 private:
  void write() {
    for (;;) {
      Chunk chunk;
      {
        std::unique_lock<std::mutex> lock(mutex);
        ready.wait(lock, [this] { return !queue.empty(); });
        chunk = std::move(queue.front());
        queue.pop_front();
      }
      std::this_thread::sleep_until(chunk.due);
      if (chunk.data.empty()) {
        ::shutdown(to, SHUT_WR);
        return;
      }
      std::size_t sent = 0;
      while (sent < chunk.data.size()) {
        const ssize_t n = ::send(to, chunk.data.data() + sent, chunk.data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
          // The receiver is gone: end both ways so the reader stops too.
          ::shutdown(to, SHUT_RDWR);
          ::shutdown(from, SHUT_RDWR);
          drain();
          return;
        }
        sent += static_cast<std::size_t>(n);
      }
    }
  }

  // Waits for the reader's end marker, dropping what is queued.
  void drain() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      ready.wait(lock, [this] { return !queue.empty(); });
      const bool end = queue.front().data.empty();
      queue.pop_front();
      if (end) return;
    }
  }

  int from;
  int to;
  Clock::duration delay;
  double bytesPerSecond;            // 0: no limit
  Clock::time_point lineFree{};     // when the line has sent what it took; reader only
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<Chunk> queue;
};

void noDelay(int socket) {
  const int on = 1;
  ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

void relay(int client, int targetPort, Clock::duration roundTrip, double bytesPerSecond) {
  std::this_thread::sleep_for(roundTrip);  // the handshake's round trip
  const int server = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(targetPort));
  if (server < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (server >= 0) ::close(server);
    ::close(client);
    return;
  }
  noDelay(client);
  noDelay(server);
  Direction up(client, server, roundTrip / 2, bytesPerSecond);
  Direction down(server, client, roundTrip / 2, bytesPerSecond);
  std::thread upThread([&up] { up.run(); });
  down.run();
  upThread.join();
  ::close(server);
  ::close(client);
}

}  // namespace

int main(int argc, char** argv) {
  int targetPort = 0;
  int rttMs = -1;
  int port = 0;
  int rateMbit = 0;
  std::string countFile;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const int value = std::atoi(argv[i + 1]);
    if (name == "--count-file") countFile = argv[i + 1];
    if (name == "--target") targetPort = value;
    else if (name == "--rtt-ms") rttMs = value;
    else if (name == "--port") port = value;
    else if (name == "--rate-mbit") rateMbit = value;
  }
  if (targetPort <= 0 || rttMs < 0 || rateMbit < 0) {
    std::fprintf(stderr,
                 "usage: velvo_latency_proxy --target PORT --rtt-ms N [--port P] [--rate-mbit M]\n");
    return 2;
  }
  ::signal(SIGPIPE, SIG_IGN);
  const int listening = ::socket(AF_INET, SOCK_STREAM, 0);
  const int on = 1;
  ::setsockopt(listening, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  socklen_t length = sizeof address;
  if (::bind(listening, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listening, 256) != 0 ||
      ::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::perror("velvo_latency_proxy");
    return 1;
  }
  std::printf("%d\n", ntohs(address.sin_port));
  std::fflush(stdout);
  const auto roundTrip = std::chrono::milliseconds(rttMs);
  unsigned long accepted = 0;
  // One small write at the start per accept: the count only grows, so a
  // reader never sees a shorter line than the last.
  const int counter = countFile.empty() ? -1 : ::open(countFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  for (;;) {
    const int client = ::accept(listening, nullptr, nullptr);
    if (client < 0) continue;
    if (counter >= 0) {
      char line[32];
      const int length = std::snprintf(line, sizeof line, "%lu\n", ++accepted);
      if (::pwrite(counter, line, static_cast<std::size_t>(length), 0) < 0) std::perror("velvo_latency_proxy");
    }
    std::thread(relay, client, targetPort, roundTrip, rateMbit * 1e6 / 8).detach();
  }
}
