// Download throughput of FileRequest against the curl command-line tool.
//
// Serves a file of each size from a cpp-httplib server on 127.0.0.1 and
// downloads it, in the same run and from the same server, with FileRequest
// (in a child process that does nothing else) and with `curl -s -o FILE URL`.
// Prints the best throughput of each over the runs, their ratio, and the peak
// resident memory (ru_maxrss) of each child, for two sizes so a growth with
// the file size would show. Run through scripts/bench-download.sh.
//
//   velvo_bench_download [--runs N] [--dir DIRECTORY] [SIZE_MIB ...]
//   velvo_bench_download --fetch URL PATH     (the child: one download)

#include <httplib.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "http/FileRequest.h"

extern char** environ;

namespace {

constexpr std::size_t kMiB = 1024 * 1024;
constexpr std::size_t kPiece = 256 * 1024;

struct Run {
  double seconds = 0;
  long peakKiB = 0;
  bool ok = false;
};

// Runs `argv` as a child and measures its wall time and peak memory.
Run runChild(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  Run run;
  pid_t child = 0;
  const auto started = std::chrono::steady_clock::now();
  if (posix_spawnp(&child, args[0], nullptr, nullptr, args.data(), environ) != 0) return run;
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) return run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  run.peakKiB = usage.ru_maxrss;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

int fetch(const std::string& url, const std::string& path) {
  HttpUtils::FileRequest request(0, url, path);
  request.perform();
  return request.success ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--fetch") return fetch(argv[2], argv[3]);

  int runs = 5;
  std::filesystem::path dir = std::filesystem::temp_directory_path();
  std::vector<std::size_t> sizesMiB;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--dir" && i + 1 < argc) {
      dir = argv[++i];
    } else {
      sizesMiB.push_back(static_cast<std::size_t>(std::strtoul(arg.c_str(), nullptr, 10)));
    }
  }
  if (sizesMiB.empty()) sizesMiB = {64, 256};

  // One pattern buffer serves every size, so the server holds little memory.
  std::string pattern(kPiece, '\0');
  for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<char>((i * 131) & 0xFF);

  httplib::Server server;
  server.Get(R"(/blob/(\d+))", [&pattern](const httplib::Request& request, httplib::Response& response) {
    const std::size_t size = std::stoul(request.matches[1]) * kMiB;
    response.set_content_provider(size, "application/octet-stream",
                                  [&pattern](std::size_t, std::size_t length, httplib::DataSink& sink) {
                                    return sink.write(pattern.data(), std::min(length, pattern.size()));
                                  });
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) {
    std::fprintf(stderr, "cannot bind 127.0.0.1\n");
    return 1;
  }
  std::thread listener([&server] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string target = (dir / "velvo-bench-download.bin").string();
  int failures = 0;
  std::printf("%8s  %12s  %12s  %6s  %14s  %14s\n", "size", "ours MiB/s", "curl MiB/s", "ratio", "ours peak KiB",
              "curl peak KiB");
  for (const std::size_t sizeMiB : sizesMiB) {
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/blob/" + std::to_string(sizeMiB);
    double bestOurs = 1e30;
    double bestCurl = 1e30;
    long peakOurs = 0;
    long peakCurl = 0;
    for (int r = 0; r < runs; ++r) {
      // Alternate the order so neither tool always meets a warm cache.
      for (int turn = 0; turn < 2; ++turn) {
        const bool ours = (turn == 0) == (r % 2 == 0);
        std::filesystem::remove(target);
        const Run run = ours ? runChild({self, "--fetch", url, target})
                             : runChild({"curl", "-s", "-o", target, url});
        std::error_code error;
        if (!run.ok || std::filesystem::file_size(target, error) != sizeMiB * kMiB) {
          std::fprintf(stderr, "%s download of %zu MiB failed\n", ours ? "FileRequest" : "curl", sizeMiB);
          ++failures;
          continue;
        }
        if (ours) {
          bestOurs = std::min(bestOurs, run.seconds);
          peakOurs = std::max(peakOurs, run.peakKiB);
        } else {
          bestCurl = std::min(bestCurl, run.seconds);
          peakCurl = std::max(peakCurl, run.peakKiB);
        }
      }
    }
    std::filesystem::remove(target);
    const double oursRate = static_cast<double>(sizeMiB) / bestOurs;
    const double curlRate = static_cast<double>(sizeMiB) / bestCurl;
    std::printf("%5zu MiB  %12.1f  %12.1f  %6.3f  %14ld  %14ld\n", sizeMiB, oursRate, curlRate, oursRate / curlRate,
                peakOurs, peakCurl);
  }
  server.stop();
  listener.join();
  return failures == 0 ? 0 : 1;
}
