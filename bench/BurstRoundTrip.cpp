// What a host pays for searches at once, over HTTP or HTTPS, through the
// latency proxy in front of velvo-gateway (scripts/bench-network.sh starts
// them), against two references with the same signed request:
//   multi   one libcurl multi handle running the burst, keeping at most
//           --kept connections between bursts (the library's policy) and
//           sharing TLS sessions, each answer parsed with JsonCpp;
//   floor   one kept easy handle per call of the burst, each warm, each on
//           a thread of its own started before the timer: the most the
//           network allows. With --h2 (a gateway behind an HTTP/2 front
//           end) the floor is one thread multiplexing the whole burst on
//           one connection instead, and it stands for the multi handle too.
// The library is VelvoMusicWrapper::searchMusic; over HTTPS, when the
// wrapper cannot trust the sandbox's CA (no CA file setting reaches it),
// the library's HTTP layer (HttpRequest with the CA file, signed, on a
// thread per call, as the wrapper's worker runs it) stands in, and the row
// says so.
//
//   velvo_bench_burst --gateway URL --rtt-ms N [--ca-file F] [--rounds R]
//                     [--kept K] [--sizes 16,17,50,100,300] [--h2 1]
//                     [--count-file F]  (the proxy's count of connections)
//   velvo_bench_burst --inflight URL N [--ca-file F]  (child: descriptors and
//                     threads per call in flight, failed calls)
//   velvo_bench_burst --configure CA_FILE  (child: ms of configureGateway)
//   velvo_bench_burst --first-call URL [--ca-file F] [--layer 1]  (child: ms to the first answer)
//   velvo_bench_burst --rss library|multi URL N [--ca-file F]  (child: KiB grown)
//   velvo_bench_burst --cpu URL [--rounds R]       (CPU per search on loopback)
//   velvo_bench_burst --cpu-cached URL N [--rounds R]  (CPU per search with
//                     N tracks in the cache)
//
// Bursts are interleaved in one run (the order rotates each round); each
// row gives the median and the range of its rounds.
#include <curl/curl.h>
#include <json/reader.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <velvomusic/api/GatewayConfig.h>
#include <velvomusic/api/VelvoMusicWrapper.h>

#include "gateway/ApplyGatewaySignature.h"
#include "gateway/GatewaySettings.h"
#include "gateway/SignGatewayRequest.h"
#include "http/HttpRequest.h"
#include "http/JsonBodyWriter.h"

namespace {

using Clock = std::chrono::steady_clock;

const char kAccessKeyId[] = "0123456789ABCDEF0123456789ABCDEF";
const char kSecret[] = "FEDCBA9876543210FEDCBA9876543210";
const char kService[] = "velvomusic01";
const char kRegion[] = "cn-north-1";
const char kPath[] = "/music/api/resMusic/searchMusic";

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Spread {
  double median = 0, low = 0, high = 0;
};

Spread spread(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values.front(), values.back()};
}

// One counter the calls of a burst count down; the burst waits for zero.
class Countdown {
 public:
  explicit Countdown(int count) : left(count) {}
  void arrive(bool success) {
    std::lock_guard<std::mutex> lock(mutex);
    ok = ok && success;
    if (!success) ++failed;
    if (--left == 0) done.notify_all();
  }
  int failures() {
    std::lock_guard<std::mutex> lock(mutex);
    return failed;
  }
  bool wait() {
    std::unique_lock<std::mutex> lock(mutex);
    done.wait(lock, [this] { return left == 0; });
    return ok;
  }

 private:
  std::mutex mutex;
  std::condition_variable done;
  int left;
  bool ok = true;
  int failed = 0;
};

struct Setup {
  nimbo_signer::GatewaySettings settings;
  std::string url;
  std::string body;
  std::string caFile;
  MusicSearchParams params;
  VelvoMusicWrapper* wrapper = nullptr;
  bool wrapperTrusts = true;  // false: the HTTP layer stands in for the wrapper
};

Setup makeSetup(const std::string& gateway, const std::string& caFile) {
  ::setenv("VELVO_GATEWAY_URL", gateway.c_str(), 1);
  ::setenv("VELVO_GATEWAY_SERVICE", kService, 1);
  ::setenv("VELVO_GATEWAY_REGION", kRegion, 1);
  ::setenv("VELVO_ACCESS_KEY_ID", kAccessKeyId, 1);
  ::setenv("VELVO_SECRET_ACCESS_KEY", kSecret, 1);
  // Read by a library whose gateway settings take a CA file; ignored by one
  // whose do not.
  if (caFile.empty()) ::unsetenv("VELVO_CA_FILE");
  else ::setenv("VELVO_CA_FILE", caFile.c_str(), 1);
  ::unsetenv("VELVO_GATEWAY_CONFIG");
  Setup setup;
  setup.settings.baseUrl = gateway;
  setup.settings.region = kRegion;
  setup.settings.serviceName = kService;
  setup.settings.accessKeyId = kAccessKeyId;
  setup.settings.secretAccessKey = kSecret;
  setup.url = gateway + kPath;
  setup.caFile = caFile;
  setup.params.phrase = "rain";
  setup.params.page = 1;
  setup.params.perpage = 20;
  // The members the library sends for these parameters.
  setup.body = HttpUtils::writeJsonBody({{"desc", "false"}, {"page", "1"}, {"perpage", "20"}, {"phrase", "rain"}});
  return setup;
}

void startWrapper(Setup& setup) {
  const auto work = std::filesystem::temp_directory_path() / ("velvo-bench-burst-" + std::to_string(::getpid()));
  std::filesystem::create_directories(work / "music");
  VelvoMusicWrapper::setWorkDirectory(work.string() + "/");
  setup.wrapper = VelvoMusicWrapper::Create();
}

void removeWork() {
  std::error_code error;
  std::filesystem::remove_all(
      std::filesystem::temp_directory_path() / ("velvo-bench-burst-" + std::to_string(::getpid())), error);
}

bool parsedAnswer(const std::string& answer) {
  Json::Reader reader;
  Json::Value root;
  return reader.parse(answer, root, true) && root["code"].asInt() == 200 && root["data"]["musics"].size() > 0;
}

// The signed headers of one call, as the library sends them.
curl_slist* signedHeaders(const Setup& setup) {
  bool signedOk = false;
  const auto signature = nimbo_signer::signGatewayRequest(setup.settings, setup.url, setup.body, signedOk);
  if (!signedOk) return nullptr;
  curl_slist* headers = nullptr;
  for (const std::string& line :
       {"authorization:" + signature.authorization, "content-type:" + std::string(nimbo_signer::kGatewayContentType),
        "x-nimbo-date:" + signature.date, "x-nimbo-nonce:" + signature.nonce}) {
    headers = curl_slist_append(headers, line.c_str());
  }
  return headers;
}

std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// Sets the options of one signed POST on `curl`, its answer into `answer`.
void preparePost(CURL* curl, const Setup& setup, curl_slist* headers, std::string& answer) {
  curl_easy_setopt(curl, CURLOPT_URL, setup.url.c_str());
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, setup.body.c_str());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(setup.body.size()));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  if (!setup.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, setup.caFile.c_str());
}

// The fair floor of one call: signed by the library's signer, sent on a
// kept handle, its answer parsed with JsonCpp.
bool keptPost(CURL* curl, const Setup& setup) {
  curl_slist* headers = signedHeaders(setup);
  std::string answer;
  preparePost(curl, setup, headers, answer);
  const CURLcode result = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
  curl_slist_free_all(headers);
  return result == CURLE_OK && status == 200 && parsedAnswer(answer);
}

// One call of the library's HTTP layer on a thread of its own.
void layerCall(const Setup& setup, Countdown& countdown) {
  std::thread([&setup, &countdown] {
    auto request = std::make_shared<HttpUtils::HttpRequest>(setup.url, HttpUtils::Post);
    request->params = {{"desc", "false"}, {"page", "1"}, {"perpage", "20"}, {"phrase", "rain"}};
    request->caFile = setup.caFile;
    bool signedOk = false;
    const auto signature = nimbo_signer::signGatewayRequest(setup.settings, setup.url, request->buildBody(), signedOk);
    bool ok = false;
    if (signedOk && nimbo_signer::applyGatewaySignature(request, signature)) {
      request->perform([&ok](bool success, int, const std::string& answer) { ok = success && parsedAnswer(answer); });
    }
    countdown.arrive(ok);
  }).detach();
}

bool libraryBurst(Setup& setup, int count, int* failed = nullptr) {
  Countdown countdown(count);
  for (int i = 0; i < count; ++i) {
    if (setup.wrapperTrusts) {
      setup.wrapper->searchMusic(setup.params, [&countdown](bool success, int, int, const std::vector<MusicItem>& musics) {
        countdown.arrive(success && !musics.empty());
      });
    } else {
      layerCall(setup, countdown);
    }
  }
  const bool ok = countdown.wait();
  if (failed != nullptr) *failed = countdown.failures();
  return ok;
}

// The multi handle of the reference, kept for the whole run.
struct MultiReference {
  CURLM* multi = nullptr;
  CURLSH* share = nullptr;
  std::mutex shareGuard;

  bool multiplex = false;

  // `multiplex`: HTTP/2 over TLS, every transfer of a burst on one
  // connection (waiting for it rather than opening another).
  explicit MultiReference(long kept, bool multiplex = false) : multiplex(multiplex) {
    multi = curl_multi_init();
    curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, kept);
    curl_multi_setopt(multi, CURLMOPT_PIPELINING, multiplex ? CURLPIPE_MULTIPLEX : CURLPIPE_NOTHING);
    share = curl_share_init();
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
  ~MultiReference() {
    curl_multi_cleanup(multi);
    curl_share_cleanup(share);
  }

  bool burst(const Setup& setup, int count) {
    std::vector<CURL*> easy(count);
    std::vector<curl_slist*> headers(count);
    std::vector<std::string> answers(count);
    for (int i = 0; i < count; ++i) {
      easy[i] = curl_easy_init();
      headers[i] = signedHeaders(setup);
      preparePost(easy[i], setup, headers[i], answers[i]);
      curl_easy_setopt(easy[i], CURLOPT_SHARE, share);
      if (multiplex) {
        curl_easy_setopt(easy[i], CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
        curl_easy_setopt(easy[i], CURLOPT_PIPEWAIT, 1L);
      }
      curl_multi_add_handle(multi, easy[i]);
    }
    int running = count;
    bool ok = true;
    while (running > 0) {
      if (curl_multi_perform(multi, &running) != CURLM_OK) {
        ok = false;
        break;
      }
      if (running > 0) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    int left = 0;
    int succeeded = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg == CURLMSG_DONE && message->data.result == CURLE_OK) ++succeeded;
    }
    for (int i = 0; i < count; ++i) {
      long status = 0;
      curl_easy_getinfo(easy[i], CURLINFO_RESPONSE_CODE, &status);
      ok = ok && status == 200 && parsedAnswer(answers[i]);
      curl_multi_remove_handle(multi, easy[i]);
      curl_easy_cleanup(easy[i]);
      curl_slist_free_all(headers[i]);
    }
    return ok && succeeded == count;
  }
};

// The floor of a burst: kept handles, each on a thread of its own that
// waits for the start; threads and handles are made before any timing
// (prepare), so a timed burst only releases them and waits for them.
class FloorThreads {
 public:
  explicit FloorThreads(const Setup& setup) : setup(setup) {}
  FloorThreads(const FloorThreads&) = delete;
  FloorThreads& operator=(const FloorThreads&) = delete;
  ~FloorThreads() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stopping = true;
    }
    start.notify_all();
    for (std::thread& thread : threads) thread.join();
    for (CURL* handle : handles) curl_easy_cleanup(handle);
  }

  // At least `count` threads waiting, each with its handle.
  void prepare(int count) {
    while (static_cast<int>(threads.size()) < count) {
      const int index = static_cast<int>(threads.size());
      handles.push_back(curl_easy_init());
      threads.emplace_back([this, index] { serve(index); });
    }
  }

  // Releases the first `count` threads (prepared before) and waits until
  // each has made its call.
  bool run(int count) {
    std::unique_lock<std::mutex> lock(mutex);
    active = count;
    left = count;
    ok = true;
    ++generation;
    start.notify_all();
    finished.wait(lock, [this] { return left == 0; });
    return ok;
  }

 private:
  void serve(int index) {
    std::uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      start.wait(lock, [&] { return stopping || (generation != seen && index < active); });
      if (stopping) return;
      seen = generation;
      lock.unlock();
      const bool done = keptPost(handles[index], setup);
      lock.lock();
      ok = ok && done;
      if (--left == 0) finished.notify_all();
    }
  }

  const Setup& setup;
  std::vector<std::thread> threads;
  std::vector<CURL*> handles;
  std::mutex mutex;
  std::condition_variable start;
  std::condition_variable finished;
  std::uint64_t generation = 0;
  int active = 0;
  int left = 0;
  bool ok = true;
  bool stopping = false;
};

// The number the latency proxy wrote to `file`: connections accepted so far.
long acceptedConnections(const std::string& file) {
  if (file.empty()) return 0;
  std::ifstream in(file);
  long count = 0;
  in >> count;
  return count;
}

std::string option(int argc, char** argv, const char* name, const char* fallback) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
  }
  return fallback;
}

// Whether the wrapper answers a search against this gateway; when it does
// not (HTTPS whose CA it cannot be given), the HTTP layer stands in.
void chooseLibrary(Setup& setup) {
  setup.wrapperTrusts = true;
  if (!libraryBurst(setup, 1)) setup.wrapperTrusts = false;
}

long residentKib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

double cpuMilliseconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// From Create to the first answer, in a process that has made no call yet
// (no connection, no session, roots not read). With `layer`, the HTTP layer
// makes the call (a wrapper that cannot be given the CA file).
int firstCall(const std::string& gateway, const std::string& caFile, bool layer) {
  Setup setup = makeSetup(gateway, caFile);
  curl_global_init(CURL_GLOBAL_DEFAULT);
  const auto start = Clock::now();
  startWrapper(setup);
  setup.wrapperTrusts = !layer;
  const bool ok = libraryBurst(setup, 1);
  const double ms = millisecondsSince(start);
  const char* path = layer ? "layer" : "wrapper";
  VelvoMusicWrapper::Destroy(setup.wrapper);
  removeWork();
  if (!ok) return 1;
  std::printf("%.2f %s\n", ms, path);
  return 0;
}

int residentGrowth(const std::string& kind, const std::string& gateway, int count, const std::string& caFile) {
  Setup setup = makeSetup(gateway, caFile);
  curl_global_init(CURL_GLOBAL_DEFAULT);
  std::unique_ptr<MultiReference> multi;
  bool ok = true;
  if (kind == "multi") {
    multi = std::make_unique<MultiReference>(64);
    ok = multi->burst(setup, 1);
  } else {
    startWrapper(setup);
    chooseLibrary(setup);
    ok = libraryBurst(setup, 1);
  }
  if (!ok) return 1;
  const long before = residentKib();
  std::atomic<bool> running{true};
  std::atomic<long> peak{before};
  std::thread sampler([&] {
    while (running) {
      peak = std::max(peak.load(), residentKib());
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  ok = kind == "multi" ? multi->burst(setup, count) : libraryBurst(setup, count);
  running = false;
  sampler.join();
  if (setup.wrapper != nullptr) VelvoMusicWrapper::Destroy(setup.wrapper);
  removeWork();
  if (!ok) return 1;
  std::printf("%ld %s\n", peak.load() - before, setup.wrapperTrusts ? "wrapper" : "layer");
  return 0;
}

// CPU per search on loopback: the wrapper against the fair floor, in
// interleaved blocks; per-call CPU of each block, median and range. The
// music folder, made a moment ago, is left to settle first, as for the
// cached rows: a folder changed within the last two seconds is listed on
// every answer, which a host's cache at rest never is.
int cpuPerSearch(const std::string& gateway, int rounds) {
  Setup setup = makeSetup(gateway, "");
  curl_global_init(CURL_GLOBAL_DEFAULT);
  startWrapper(setup);
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  CURL* kept = curl_easy_init();
  constexpr int kBlock = 50;
  std::vector<double> library;
  std::vector<double> floor;
  bool ok = libraryBurst(setup, 1) && keptPost(kept, setup);
  for (int round = 0; round < rounds && ok; ++round) {
    for (int turn = 0; turn < 2 && ok; ++turn) {
      const bool wrapperTurn = (round + turn) % 2 == 0;
      const double start = cpuMilliseconds();
      for (int i = 0; i < kBlock && ok; ++i) ok = wrapperTurn ? libraryBurst(setup, 1) : keptPost(kept, setup);
      (wrapperTurn ? library : floor).push_back((cpuMilliseconds() - start) * 1000.0 / kBlock);
    }
  }
  curl_easy_cleanup(kept);
  VelvoMusicWrapper::Destroy(setup.wrapper);
  removeWork();
  if (!ok) {
    std::fprintf(stderr, "a search failed\n");
    return 1;
  }
  const Spread a = spread(library);
  const Spread b = spread(floor);
  std::printf("cpu %.1f %.1f %.1f %.1f %.1f %.1f\n", a.median, a.low, a.high, b.median, b.low, b.high);
  return 0;
}

// Entries of a /proc/self folder: descriptors or threads.
long entriesOf(const char* folder) {
  std::error_code error;
  long count = 0;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) ++count;
  return count;
}

// Descriptors and threads the library holds per call while `count` calls
// are in flight (peak less what the process held before), and how many
// calls failed: "inflight COUNT FDS_PER_CALL THREADS_PER_CALL FAILED PEAK_FDS".
int inFlight(const std::string& gateway, int count, const std::string& caFile) {
  Setup setup = makeSetup(gateway, caFile);
  curl_global_init(CURL_GLOBAL_DEFAULT);
  startWrapper(setup);
  chooseLibrary(setup);
  if (!libraryBurst(setup, 1)) return 1;
  const long fdsBefore = entriesOf("/proc/self/fd");
  const long threadsBefore = entriesOf("/proc/self/task");
  std::atomic<bool> running{true};
  std::atomic<long> fdPeak{fdsBefore};
  std::atomic<long> threadPeak{threadsBefore};
  std::thread sampler([&] {
    while (running) {
      fdPeak = std::max(fdPeak.load(), entriesOf("/proc/self/fd"));
      threadPeak = std::max(threadPeak.load(), entriesOf("/proc/self/task"));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  int failed = 0;
  libraryBurst(setup, count, &failed);
  running = false;
  sampler.join();
  VelvoMusicWrapper::Destroy(setup.wrapper);
  removeWork();
  // The sampler itself is one thread of the peak.
  std::printf("inflight %d %.2f %.2f %d %ld\n", count, double(fdPeak - fdsBefore) / count,
              double(threadPeak - threadsBefore - 1) / count, failed, fdPeak.load());
  return 0;
}

// The time configureGateway holds the host's thread with `caFile` as the
// CA file, in a process that has made no call: "configure MS".
int configureTime(const std::string& caFile) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  GatewayConfig config;
  config.baseUrl = "https://127.0.0.1:9";
  config.region = kRegion;
  config.serviceName = kService;
  config.accessKeyId = kAccessKeyId;
  config.secretAccessKey = kSecret;
  config.caFile = caFile;
  const auto start = Clock::now();
  const bool ok = VelvoMusicWrapper::configureGateway(config);
  const double ms = millisecondsSince(start);
  // The roots read ahead by a worker: let it finish before the process ends.
  VelvoMusicWrapper::waitUntilIdle(10000);
  if (!ok) {
    std::fprintf(stderr, "configureGateway refused the CA file\n");
    return 1;
  }
  std::printf("configure %.3f\n", ms);
  return 0;
}

// CPU per search on loopback with `cached` tracks in the music folder
// (files named as the cache names them, left to settle first):
// "cpucached N MEDIAN LOW HIGH" in microseconds.
int cpuWithCache(const std::string& gateway, int cached, int rounds) {
  Setup setup = makeSetup(gateway, "");
  curl_global_init(CURL_GLOBAL_DEFAULT);
  startWrapper(setup);
  const auto music = std::filesystem::temp_directory_path() / ("velvo-bench-burst-" + std::to_string(::getpid())) / "music";
  for (int i = 0; i < cached; ++i) std::ofstream(music / (std::to_string(100000 + i) + ".mp3")) << "x";
  // A folder changed within the last two seconds is listed on every
  // answer; a cache at rest is not.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  constexpr int kBlock = 50;
  std::vector<double> perCall;
  bool ok = libraryBurst(setup, 1);
  for (int round = 0; round < rounds && ok; ++round) {
    const double start = cpuMilliseconds();
    for (int i = 0; i < kBlock && ok; ++i) ok = libraryBurst(setup, 1);
    perCall.push_back((cpuMilliseconds() - start) * 1000.0 / kBlock);
  }
  VelvoMusicWrapper::Destroy(setup.wrapper);
  removeWork();
  if (!ok) return 1;
  const Spread a = spread(perCall);
  std::printf("cpucached %d %.1f %.1f %.1f\n", cached, a.median, a.low, a.high);
  return 0;
}

std::vector<int> parseSizes(const std::string& text) {
  std::vector<int> sizes;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    if (std::atoi(item.c_str()) > 0) sizes.push_back(std::atoi(item.c_str()));
  }
  return sizes;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string caFile = option(argc, argv, "--ca-file", "");
  if (argc >= 3 && std::strcmp(argv[1], "--first-call") == 0) {
    return firstCall(argv[2], caFile, option(argc, argv, "--layer", "0") == std::string("1"));
  }
  if (argc >= 5 && std::strcmp(argv[1], "--rss") == 0) return residentGrowth(argv[2], argv[3], std::atoi(argv[4]), caFile);
  if (argc >= 4 && std::strcmp(argv[1], "--inflight") == 0) return inFlight(argv[2], std::atoi(argv[3]), caFile);
  if (argc >= 3 && std::strcmp(argv[1], "--configure") == 0) return configureTime(argv[2]);
  const int rounds = std::max(1, std::atoi(option(argc, argv, "--rounds", "10").c_str()));
  if (argc >= 3 && std::strcmp(argv[1], "--cpu") == 0) return cpuPerSearch(argv[2], rounds);
  if (argc >= 4 && std::strcmp(argv[1], "--cpu-cached") == 0) return cpuWithCache(argv[2], std::atoi(argv[3]), rounds);

  const std::string gateway = option(argc, argv, "--gateway", "");
  const int rtt = std::atoi(option(argc, argv, "--rtt-ms", "0").c_str());
  const long keptConnections = std::atol(option(argc, argv, "--kept", "16").c_str());
  const std::vector<int> sizes = parseSizes(option(argc, argv, "--sizes", "1,16,17,50,100,300"));
  const bool h2 = option(argc, argv, "--h2", "0") == std::string("1");
  const std::string countFile = option(argc, argv, "--count-file", "");
  if (gateway.empty() || sizes.empty()) {
    std::fprintf(stderr, "usage: velvo_bench_burst --gateway URL --rtt-ms N [--ca-file F] [--rounds R] "
                         "[--kept K] [--sizes 16,17,...] [--h2 1] [--count-file F]\n");
    return 2;
  }
  Setup setup = makeSetup(gateway, caFile);
  curl_global_init(CURL_GLOBAL_DEFAULT);
  startWrapper(setup);
  chooseLibrary(setup);
  MultiReference multi(keptConnections, h2);
  FloorThreads floor(setup);

  enum { Library, Multi, Floor, Kinds };
  // times[size][kind]
  std::vector<std::vector<std::vector<double>>> times(sizes.size(), std::vector<std::vector<double>>(Kinds));
  // Rounds in which the library's burst had a failed call.
  std::vector<int> failures(sizes.size(), 0);
  // Connections the library opened per burst, by the proxy's count.
  std::vector<std::vector<double>> opened(sizes.size());
  // Warm every path at every size: connections, sessions, threads.
  for (int size : sizes) {
    libraryBurst(setup, size);
    multi.burst(setup, size);
    if (!h2) {
      floor.prepare(size);
      floor.run(size);
    }
  }
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t s = 0; s < sizes.size(); ++s) {
      for (int turn = 0; turn < Kinds; ++turn) {
        const int which = (round + turn) % Kinds;
        // Behind an HTTP/2 front end the floor is the multiplexing handle.
        if (h2 && which == Multi) continue;
        if (which == Floor && !h2) floor.prepare(sizes[s]);
        const long connectionsBefore = acceptedConnections(countFile);
        const auto start = Clock::now();
        bool ok = true;
        if (which == Library) ok = libraryBurst(setup, sizes[s]);
        if (which == Multi || (which == Floor && h2)) ok = multi.burst(setup, sizes[s]);
        if (which == Floor && !h2) ok = floor.run(sizes[s]);
        const double ms = millisecondsSince(start);
        if (which == Library) opened[s].push_back(double(acceptedConnections(countFile) - connectionsBefore));
        if (!ok && which == Library) ++failures[s];
        if (!ok && which != Library) std::fprintf(stderr, "a reference burst of %d failed\n", sizes[s]);
        times[s][which].push_back(ms);
        if (h2 && which == Floor) times[s][Multi].push_back(ms);
      }
    }
  }
  VelvoMusicWrapper::Destroy(setup.wrapper);
  removeWork();

  // One line per size, for scripts/bench-network.sh to tabulate:
  // burst SIZE LIB(med lo hi) MULTI(med lo hi) FLOOR(med lo hi) FAILED_ROUNDS PATH NEW_CONNECTIONS
  for (std::size_t s = 0; s < sizes.size(); ++s) {
    const Spread a = spread(times[s][Library]);
    const Spread b = spread(times[s][Multi]);
    const Spread c = spread(times[s][Floor]);
    std::printf("burst %d %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %d %s %.0f\n", sizes[s], a.median, a.low,
                a.high, b.median, b.low, b.high, c.median, c.low, c.high, failures[s],
                setup.wrapperTrusts ? "wrapper" : "layer", countFile.empty() ? -1.0 : spread(opened[s]).median);
  }
  std::printf("rtt %d rounds %d kept %ld\n", rtt, rounds, keptConnections);
  return 0;
}
