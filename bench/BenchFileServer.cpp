// velvo_bench_file_server: the file host of the network benchmark, on
// 127.0.0.1 at a free port (the first line on standard output).
//
//   velvo_bench_file_server [SIZE_MIB]     (default 20)
//
//   GET /file       the whole file (SIZE_MIB MiB of fixed pseudo-random
//                   bytes) with a length, an ETag and a Last-Modified, and
//                   byte ranges on request
//   GET /dropped    the same file, but an answer without a Range header
//                   stops after 80% of the body and the connection closes;
//                   a range request is answered whole
//   GET /small      a few bytes, for checking the proxy's round trips
// Runs until killed.
#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "BenchFileBytes.h"

namespace {

const char kEtag[] = "\"velvo-bench-file-1\"";
const char kLastModified[] = "Mon, 01 Jan 2024 00:00:00 GMT";

void validators(httplib::Response& response) {
  response.set_header("ETag", kEtag);
  response.set_header("Last-Modified", kLastModified);
  response.set_header("Accept-Ranges", "bytes");
}

}  // namespace

int main(int argc, char** argv) {
  const long mib = argc > 1 ? std::atol(argv[1]) : 20;
  const std::string file = velvo_bench::benchFileBytes(static_cast<std::size_t>(mib > 0 ? mib : 20) * 1024 * 1024);
  httplib::Server server;
  server.set_tcp_nodelay(true);
  server.set_keep_alive_timeout(75);
  server.set_keep_alive_max_count(10000);
  server.Get("/file", [&file](const httplib::Request&, httplib::Response& response) {
    validators(response);
    response.set_content(file, "application/octet-stream");
  });
  server.Get("/dropped", [&file](const httplib::Request& request, httplib::Response& response) {
    validators(response);
    if (request.has_header("Range")) {
      response.set_content(file, "application/octet-stream");
      return;
    }
    const std::size_t cut = file.size() / 10 * 8;
    response.set_content_provider(
        file.size(), "application/octet-stream",
        [&file, cut](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          if (offset >= cut) return false;  // drops the connection
          const std::size_t count = std::min<std::size_t>({length, cut - offset, 256 * 1024});
          return sink.write(file.data() + offset, count);
        });
  });
  server.Get("/small", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("small\n", "text/plain");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) return 1;
  std::printf("%d\n", port);
  std::fflush(stdout);
  return server.listen_after_bind() ? 0 : 1;
}
