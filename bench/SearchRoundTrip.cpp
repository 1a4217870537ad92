// What the library adds to one catalogue search next to the network.
//
// One cpp-httplib server on 127.0.0.1 answers every POST with the same
// search answer of 20 tracks. Timed, interleaved in the same run:
//   wrapper: VelvoMusicWrapper::searchMusic, from the call until the host's
//            callable has the list (thread start, signing, transfer, model,
//            cache queries, adapter);
//   kept:    a libcurl POST of the same body and headers on one easy handle
//            kept for the whole run (its connection open), and a JsonCpp
//            parse of the answer: the floor the ratio is taken against;
//   new:     the same on a new easy handle per request (a new connection);
//   thread:  the kept POST on a new thread of its own answered through a
//            condition variable: the hand-off every asynchronous call pays.
// The server answers without waiting to fill a packet (TCP_NODELAY), as
// the gateway does: otherwise a kept connection waits for the delayed
// acknowledgement of the head before the body goes out. Prints the median
// and spread of each. Run through scripts/bench-search.sh.
//
//   velvo_bench_search [ROUNDS]
#include <curl/curl.h>
#include <httplib.h>
#include <json/reader.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <velvomusic/api/VelvoMusicWrapper.h>

namespace {

using Clock = std::chrono::steady_clock;

std::string searchAnswer() {
  std::string body = "{\"code\":200,\"message\":\"success\",\"data\":{\"total\":4821,\"musics\":[";
  for (int i = 0; i < 20; ++i) {
    if (i) body += ",";
    body += "{\"id\":" + std::to_string(5000 + i) + ",\"resId\":\"RES" + std::to_string(i) +
            "\",\"duration\":183,\"displayTitle\":\"Track " + std::to_string(i) +
            "\",\"displayTitleCn\":\"\xE9\x9B\xA8\",\"assetFormat\":\"mp3\","
            "\"displayArtistFullname\":\"Artist\",\"originalResourceReleaseDate\":\"2021-03-04\","
            "\"ossPreview\":\"https://cdn.example/p.mp3\",\"ossMp3\":\"https://cdn.example/f.mp3\","
            "\"ossWaveJpg\":\"https://cdn.example/w.jpg\",\"bpm\":96,\"size\":3000000,\"hz\":44100,"
            "\"musicType\":1,\"genres\":[{\"code\":\"g1\",\"count\":3,\"name\":\"Pop\"}],"
            "\"keywords\":[{\"code\":\"k1\",\"count\":9,\"name\":\"calm\"}],"
            "\"moods\":[{\"code\":\"m1\",\"count\":2,\"name\":\"happy\"}]}";
  }
  return body + "]}}\n";
}

struct Captured {
  std::mutex mutex;  // guards body and headers; server threads and main
  std::string body;
  std::vector<std::string> headers;
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// One bare request on `curl` (null: a new handle), same body and headers,
// parse the answer.
bool bareSearch(CURL* kept, const std::string& url, const std::string& body,
                const std::vector<std::string>& headers) {
  CURL* curl = kept != nullptr ? kept : curl_easy_init();
  if (curl == nullptr) return false;
  curl_slist* list = nullptr;
  for (const std::string& header : headers) list = curl_slist_append(list, header.c_str());
  std::string answer;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  const CURLcode result = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
  curl_slist_free_all(list);
  if (kept == nullptr) curl_easy_cleanup(curl);
  Json::Reader reader;
  Json::Value root;
  return result == CURLE_OK && status == 200 && reader.parse(answer, root, true) &&
         root["data"]["musics"].size() == 20;
}

// One search through the wrapper, until the host's callable has answered.
bool wrapperSearch(VelvoMusicWrapper& wrapper, const MusicSearchParams& params) {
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

// The bare request on a new thread of its own, answered through a
// condition variable as the wrapper answers: the cost of the hand-off.
bool bareSearchOnThread(CURL* kept, const std::string& url, const std::string& body,
                        const std::vector<std::string>& headers) {
  std::mutex mutex;
  std::condition_variable done;
  bool answered = false;
  bool ok = false;
  std::thread([&] {
    const bool result = bareSearch(kept, url, body, headers);
    std::lock_guard<std::mutex> lock(mutex);
    ok = result;
    answered = true;
    done.notify_all();
  }).detach();
  std::unique_lock<std::mutex> lock(mutex);
  done.wait(lock, [&] { return answered; });
  return ok;
}

struct Spread {
  double median, low, high;  // the median and the 10th and 90th percentiles
};

Spread spread(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values[values.size() / 10], values[values.size() * 9 / 10]};
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 400;
  const std::string answer = searchAnswer();
  Captured captured;
  httplib::Server server;
  server.set_tcp_nodelay(true);
  server.Post(".*", [&](const httplib::Request& request, httplib::Response& response) {
    {
      std::lock_guard<std::mutex> lock(captured.mutex);
      if (captured.body.empty()) {
        captured.body = request.body;
        for (const char* name : {"authorization", "content-type", "x-nimbo-date", "x-nimbo-nonce"}) {
          captured.headers.push_back(std::string(name) + ": " + request.get_header_value(name));
        }
      }
    }
    response.set_content(answer, "application/json");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread listener([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  ::setenv("VELVO_GATEWAY_URL", base.c_str(), 1);
  ::setenv("VELVO_GATEWAY_SERVICE", "velvomusic01", 1);
  ::setenv("VELVO_ACCESS_KEY_ID", "0123456789ABCDEF0123456789ABCDEF", 1);
  ::setenv("VELVO_SECRET_ACCESS_KEY", "FEDCBA9876543210FEDCBA9876543210", 1);
  ::unsetenv("VELVO_GATEWAY_CONFIG");
  const auto work = std::filesystem::temp_directory_path() / ("velvo-bench-search-" + std::to_string(port));
  VelvoMusicWrapper::setWorkDirectory(work.string() + "/");
  VelvoMusicWrapper* wrapper = VelvoMusicWrapper::Create();
  curl_global_init(CURL_GLOBAL_DEFAULT);

  MusicSearchParams params;
  params.phrase = "rainy day";
  params.perpage = 20;
  params.page = 1;
  params.sort = "hot";
  if (!wrapperSearch(*wrapper, params)) {
    std::fprintf(stderr, "the wrapper's search failed\n");
    return 1;
  }
  std::string body;
  std::vector<std::string> headers;
  {
    std::lock_guard<std::mutex> lock(captured.mutex);
    body = captured.body;
    headers = captured.headers;
  }
  const std::string url = base + "/music/api/resMusic/searchMusic";
  CURL* kept = curl_easy_init();
  for (int i = 0; i < 20; ++i) {  // warm up every side
    bareSearch(nullptr, url, body, headers);
    bareSearch(kept, url, body, headers);
  }

  enum { Wrapper, Kept, New, Thread, Kinds };
  std::vector<double> times[Kinds];
  bool ok = true;
  for (int round = 0; round < rounds && ok; ++round) {
    // Rotate which goes first, so none always meets a warm server.
    for (int turn = 0; turn < Kinds; ++turn) {
      const int which = (round + turn) % Kinds;
      const auto start = Clock::now();
      if (which == Wrapper) ok = ok && wrapperSearch(*wrapper, params);
      if (which == Kept) ok = ok && bareSearch(kept, url, body, headers);
      if (which == New) ok = ok && bareSearch(nullptr, url, body, headers);
      if (which == Thread) ok = ok && bareSearchOnThread(kept, url, body, headers);
      times[which].push_back(
          std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
  }
  curl_easy_cleanup(kept);
  VelvoMusicWrapper::Destroy(wrapper);
  server.stop();
  listener.join();
  std::error_code error;
  std::filesystem::remove_all(work, error);
  if (!ok) {
    std::fprintf(stderr, "a search failed\n");
    return 1;
  }
  const Spread floor = spread(times[Kept]);
  std::printf("search of 20 tracks, %d rounds, medians [10th-90th percentile]:\n", rounds);
  const char* names[Kinds] = {"wrapper searchMusic", "kept libcurl + JsonCpp", "new handle + JsonCpp",
                              "kept, on a new thread"};
  for (int which : {Wrapper, Kept, New, Thread}) {
    const Spread s = spread(times[which]);
    std::printf("  %-24s %8.1f us [%.1f-%.1f]  %.2fx the kept floor%s\n", names[which], s.median, s.low,
                s.high, s.median / floor.median, which == Wrapper ? " (goal 1.25)" : "");
  }
  return 0;
}
