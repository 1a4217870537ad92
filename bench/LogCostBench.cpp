// What the library's log costs a host: CPU per catalogue search with an
// info-level log callable that drops every line, against no log at all.
//
// One cpp-httplib server on 127.0.0.1 (in this process) answers every POST
// with the same search answer of 20 tracks. Blocks of searches through
// VelvoMusicWrapper::searchMusic, one at a time, alternate between the two
// modes; each block's process CPU time (every thread: the library's, the
// server's, this one) is divided by its searches. Prints the median CPU per
// search of each mode and their ratio. Run through scripts/bench-log.sh.
//
//   velvo_bench_log [BLOCKS] [SEARCHES_PER_BLOCK]
#include <httplib.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <velvomusic/api/VelvoMusicWrapper.h>

namespace {

std::string searchAnswer() {
  std::string body = "{\"code\":200,\"message\":\"success\",\"requestId\":\"r-1\",\"data\":{\"total\":4821,\"musics\":[";
  for (int i = 0; i < 20; ++i) {
    if (i) body += ",";
    body += "{\"id\":" + std::to_string(5000 + i) + ",\"resId\":\"RES" + std::to_string(i) +
            "\",\"duration\":183,\"displayTitle\":\"Track " + std::to_string(i) +
            "\",\"assetFormat\":\"mp3\",\"displayArtistFullname\":\"Artist\",\"bpm\":96,"
            "\"genres\":[{\"code\":\"g1\",\"count\":3,\"name\":\"Pop\"}]}";
  }
  return body + "]}}\n";
}

bool search(VelvoMusicWrapper& wrapper, const MusicSearchParams& params) {
  std::mutex mutex;
  std::condition_variable done;
  bool answered = false;
  bool ok = false;
  wrapper.searchMusic(params, [&](bool success, int, int, const std::vector<MusicItem>& musics) {
    std::lock_guard<std::mutex> lock(mutex);
    ok = success && musics.size() == 20;
    answered = true;
    done.notify_all();
  });
  std::unique_lock<std::mutex> lock(mutex);
  done.wait(lock, [&] { return answered; });
  return ok;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int blocks = argc > 1 ? std::max(2, std::atoi(argv[1])) : 40;
  const int perBlock = argc > 2 ? std::max(1, std::atoi(argv[2])) : 50;
  const std::string answer = searchAnswer();
  httplib::Server server;
  server.set_tcp_nodelay(true);
  server.Post(".*", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(answer, "application/json");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread listener([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  GatewayConfig config;
  config.baseUrl = "http://127.0.0.1:" + std::to_string(port);
  config.serviceName = "velvomusic01";
  config.accessKeyId = "0123456789ABCDEF0123456789ABCDEF";
  config.secretAccessKey = "FEDCBA9876543210FEDCBA9876543210";
  if (!VelvoMusicWrapper::configureGateway(config)) return 1;
  const auto work = std::filesystem::temp_directory_path() / ("velvo-bench-log-" + std::to_string(port));
  VelvoMusicWrapper::setWorkDirectory(work.string() + "/");
  VelvoMusicWrapper* wrapper = VelvoMusicWrapper::Create();

  MusicSearchParams params;
  params.phrase = "rainy day";
  params.perpage = 20;
  params.page = 1;
  std::atomic<long> dropped{0};
  const auto setLogging = [&dropped](bool on) {
    if (on) {
      VelvoMusicWrapper::setLogCallback(LogLevel::Info, [&dropped](LogLevel, const char*, const char*) {
        dropped.fetch_add(1, std::memory_order_relaxed);
      });
    } else {
      VelvoMusicWrapper::setLogCallback(LogLevel::Info, LogCallback());
    }
  };
  for (int i = 0; i < 100; ++i) {  // warm up: threads, connection, trust
    if (!search(*wrapper, params)) {
      std::fprintf(stderr, "the search failed\n");
      return 1;
    }
  }
  std::vector<double> none;
  std::vector<double> info;
  std::vector<double> control;
  for (int block = 0; block < blocks; ++block) {
    const int mode = block % 3;  // none, info, none again
    setLogging(mode == 1);
    const std::clock_t start = std::clock();
    for (int i = 0; i < perBlock; ++i) search(*wrapper, params);
    const double cpu = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC / perBlock * 1e6;
    (mode == 0 ? none : mode == 1 ? info : control).push_back(cpu);
  }
  setLogging(false);
  const double base = median(none);
  const double logged = median(info);
  const double again = median(control);
  std::printf("CPU per search, %d blocks of %d (process time, every thread):\n", blocks, perBlock);
  std::printf("  no log          %8.1f us\n", base);
  std::printf("  no log again    %8.1f us   (%+.1f %%: the noise)\n", again, (again / base - 1) * 100);
  std::printf("  info, dropped   %8.1f us   (%+.1f %% against the mean of both, %ld lines)\n", logged,
              (logged / ((base + again) / 2) - 1) * 100, dropped.load());
  VelvoMusicWrapper::Destroy(wrapper);
  VelvoMusicWrapper::waitUntilIdle(10000);
  server.stop();
  listener.join();
  std::error_code ignored;
  std::filesystem::remove_all(work, ignored);
  return 0;
}
