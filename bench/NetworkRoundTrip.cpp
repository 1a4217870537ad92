// Calls over a network of real round trips: the library against the floor
// of what the network allows, through velvo_latency_proxy in front of
// velvo-gateway and of velvo_bench_file_server (scripts/bench-network.sh
// starts them all).
//
//   velvo_bench_network --gateway URL --files URL --rtt-ms N
//                       [--rounds R] [--download-rounds D] [--dir DIRECTORY]
//   velvo_bench_network --fetch URL PATH     (the child: one download)
//
// Timed, interleaved in one run (the order rotates each round):
//   search    VelvoMusicWrapper::searchMusic until its callable has the list;
//   new       a signed libcurl POST of the same request on a new easy handle;
//   kept      the same on one easy handle kept for the whole run (the
//             floor: one round trip and the gateway's work);
//   ten       ten searchMusic calls at once, until the last has answered;
// then, for D rounds, each in a child process:
//   library   FileRequest fetching the 20 MiB file;
//   curl      `curl -s -o FILE URL` fetching it;
//   dropped   FileRequest fetching it from the route that drops the
//             connection at 80% (finished only where a download resumes);
//   curl -C   the same drop met by the curl tool: `curl -o` until the drop,
//             then `curl -C - -o` for the rest (its own way to resume).
// Prints the medians and the ratios against their goals.
#include <curl/curl.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include <velvomusic/api/VelvoMusicWrapper.h>

#include "BenchFileBytes.h"
#include "gateway/GatewaySettings.h"
#include "gateway/SignGatewayRequest.h"
#include "http/FileRequest.h"
#include "http/JsonBodyWriter.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

const char kAccessKeyId[] = "0123456789ABCDEF0123456789ABCDEF";
const char kSecret[] = "FEDCBA9876543210FEDCBA9876543210";
const char kService[] = "velvomusic01";
const char kRegion[] = "cn-north-1";
constexpr std::size_t kFileBytes = 20u * 1024 * 1024;

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// A signed POST of the search request, bare libcurl, on `curl` (a new
// handle or the kept one), with the headers the library sends.
bool barePost(CURL* curl, const nimbo_signer::GatewaySettings& settings, const std::string& url,
              const std::string& body) {
  bool signedOk = false;
  const auto signature = nimbo_signer::signGatewayRequest(settings, url, body, signedOk);
  if (!signedOk) return false;
  curl_slist* headers = nullptr;
  for (const std::string& line :
       {"authorization:" + signature.authorization, "content-type:" + std::string(nimbo_signer::kGatewayContentType),
        "x-nimbo-date:" + signature.date, "x-nimbo-nonce:" + signature.nonce}) {
    headers = curl_slist_append(headers, line.c_str());
  }
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  const CURLcode result = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
  curl_slist_free_all(headers);
  return result == CURLE_OK && status == 200;
}

bool newHandlePost(const nimbo_signer::GatewaySettings& settings, const std::string& url, const std::string& body) {
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return false;
  const bool ok = barePost(curl, settings, url, body);
  curl_easy_cleanup(curl);
  return ok;
}

// `count` searches through the wrapper at once; true when all succeeded.
bool wrapperSearches(VelvoMusicWrapper& wrapper, const MusicSearchParams& params, int count) {
  std::mutex mutex;
  std::condition_variable done;
  int answered = 0;
  bool ok = true;
  for (int i = 0; i < count; ++i) {
    wrapper.searchMusic(params, [&](bool success, int, int, const std::vector<MusicItem>& musics) {
      std::lock_guard<std::mutex> lock(mutex);
      ok = ok && success && !musics.empty();
      ++answered;
      done.notify_all();
    });
  }
  std::unique_lock<std::mutex> lock(mutex);
  done.wait(lock, [&] { return answered == count; });
  return ok;
}

struct ChildRun {
  double milliseconds = 0;
  bool ok = false;
};

// Runs `argv` as a child, its standard error into `errors`.
ChildRun runChild(const std::vector<std::string>& argv, const std::filesystem::path& errors) {
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  ChildRun run;
  pid_t child = 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const auto started = Clock::now();
  const int spawned = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return run;
  int status = 0;
  if (waitpid(child, &status, 0) != child) return run;
  run.milliseconds = millisecondsSince(started);
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The child: one FileRequest; exit 0 on success, else 1 with its result
// code alone on standard error.
int fetch(const std::string& url, const std::string& path) {
  HttpUtils::FileRequest request(1, url, path);
  request.onComplete = [](std::int64_t, bool, int, const std::string&) {};
  request.perform();
  if (!request.success) std::fprintf(stderr, "%d", request.code);
  return request.success ? 0 : 1;
}

std::string option(int argc, char** argv, const char* name, const char* fallback) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
  }
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--fetch") == 0) return fetch(argv[2], argv[3]);
  const std::string gateway = option(argc, argv, "--gateway", "");
  const std::string files = option(argc, argv, "--files", "");
  const int rtt = std::atoi(option(argc, argv, "--rtt-ms", "0").c_str());
  const int rounds = std::max(1, std::atoi(option(argc, argv, "--rounds", "40").c_str()));
  const int downloadRounds = std::max(1, std::atoi(option(argc, argv, "--download-rounds", "5").c_str()));
  const std::filesystem::path dir = option(argc, argv, "--dir", std::filesystem::temp_directory_path().c_str());
  if (gateway.empty() || files.empty()) {
    std::fprintf(stderr, "usage: velvo_bench_network --gateway URL --files URL --rtt-ms N [--rounds R] "
                         "[--download-rounds D] [--dir DIRECTORY]\n");
    return 2;
  }

  ::setenv("VELVO_GATEWAY_URL", gateway.c_str(), 1);
  ::setenv("VELVO_GATEWAY_SERVICE", kService, 1);
  ::setenv("VELVO_GATEWAY_REGION", kRegion, 1);
  ::setenv("VELVO_ACCESS_KEY_ID", kAccessKeyId, 1);
  ::setenv("VELVO_SECRET_ACCESS_KEY", kSecret, 1);
  ::unsetenv("VELVO_GATEWAY_CONFIG");
  nimbo_signer::GatewaySettings settings;
  settings.baseUrl = gateway;
  settings.region = kRegion;
  settings.serviceName = kService;
  settings.accessKeyId = kAccessKeyId;
  settings.secretAccessKey = kSecret;

  const auto work = dir / ("velvo-bench-network-" + std::to_string(::getpid()));
  std::filesystem::create_directories(work / "music");
  VelvoMusicWrapper::setWorkDirectory(work.string() + "/");
  VelvoMusicWrapper* wrapper = VelvoMusicWrapper::Create();
  curl_global_init(CURL_GLOBAL_DEFAULT);

  MusicSearchParams params;
  params.phrase = "rain";
  params.page = 1;
  params.perpage = 20;
  // The members the library sends for these parameters.
  const std::string url = gateway + "/music/api/resMusic/searchMusic";
  const std::string body =
      HttpUtils::writeJsonBody({{"desc", "false"}, {"page", "1"}, {"perpage", "20"}, {"phrase", "rain"}});
  CURL* kept = curl_easy_init();

  // Warm up every path, the pool with ten connections included.
  bool ok = wrapperSearches(*wrapper, params, 1) && newHandlePost(settings, url, body) &&
            barePost(kept, settings, url, body) && wrapperSearches(*wrapper, params, 10);
  if (!ok) {
    std::fprintf(stderr, "a warm-up call failed: is the gateway at %s?\n", gateway.c_str());
    return 1;
  }

  enum { Search, New, Kept, Ten, Calls };
  std::vector<double> times[Calls];
  for (int round = 0; round < rounds && ok; ++round) {
    for (int turn = 0; turn < Calls && ok; ++turn) {
      const int which = (round + turn) % Calls;
      const auto start = Clock::now();
      if (which == Search) ok = wrapperSearches(*wrapper, params, 1);
      if (which == New) ok = newHandlePost(settings, url, body);
      if (which == Kept) ok = barePost(kept, settings, url, body);
      if (which == Ten) ok = wrapperSearches(*wrapper, params, 10);
      times[which].push_back(millisecondsSince(start));
    }
  }
  curl_easy_cleanup(kept);
  VelvoMusicWrapper::Destroy(wrapper);
  if (!ok) {
    std::fprintf(stderr, "a call failed\n");
    return 1;
  }

  const std::string served = velvo_bench::benchFileBytes(kFileBytes);
  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  enum { Library, Curl, Dropped, CurlResumed, Downloads };
  std::vector<double> downloadTimes[Downloads];
  int droppedFinished = 0;
  int droppedIdentical = 0;
  std::string droppedCode;  // the result code of the last failed one
  bool downloadsOk = true;
  for (int round = 0; round < downloadRounds; ++round) {
    for (int turn = 0; turn < Downloads; ++turn) {
      const int which = (round + turn) % Downloads;
      const auto target = work / ("download-" + std::to_string(which));
      std::filesystem::remove(target);
      const auto errors = work / "child-errors";
      ChildRun run;
      if (which == Library) run = runChild({self, "--fetch", files + "/file", target.string()}, errors);
      if (which == Curl) run = runChild({"curl", "-s", "-o", target.string(), files + "/file"}, errors);
      if (which == Dropped) run = runChild({self, "--fetch", files + "/dropped", target.string()}, errors);
      if (which == CurlResumed) {
        // The first run ends at the drop (curl reports the short transfer);
        // the second asks for the rest.
        const ChildRun cut = runChild({"curl", "-s", "-o", target.string(), files + "/dropped"}, errors);
        run = runChild({"curl", "-s", "-C", "-", "-o", target.string(), files + "/dropped"}, errors);
        run.milliseconds += cut.milliseconds;
      }
      const bool identical = run.ok && readAll(target) == served;
      if (which == Dropped) {
        if (!run.ok) droppedCode = readAll(errors);
        droppedFinished += run.ok ? 1 : 0;
        droppedIdentical += identical ? 1 : 0;
        if (identical) downloadTimes[which].push_back(run.milliseconds);
      } else if (which == CurlResumed) {
        if (identical) downloadTimes[which].push_back(run.milliseconds);
      } else {
        downloadsOk = downloadsOk && identical;
        downloadTimes[which].push_back(run.milliseconds);
      }
      std::filesystem::remove(target);
    }
  }
  std::error_code error;
  std::filesystem::remove_all(work, error);

  const double search = median(times[Search]);
  const double fresh = median(times[New]);
  const double floor = median(times[Kept]);
  const double ten = median(times[Ten]);
  std::printf("round trip %d ms, %d rounds, medians:\n", rtt, rounds);
  std::printf("  search through the library      %7.1f ms  %.2fx the floor (goal 1.10)\n", search, search / floor);
  std::printf("  bare POST, new handle           %7.1f ms  %.2fx\n", fresh, fresh / floor);
  std::printf("  bare POST, kept connection      %7.1f ms  (the floor)\n", floor);
  std::printf("  10 searches at once             %7.1f ms  %.2fx the floor (goal 1.15)\n", ten, ten / floor);
  const double library = median(downloadTimes[Library]);
  const double curl = median(downloadTimes[Curl]);
  std::printf("20 MiB download, %d rounds, medians%s:\n", downloadRounds,
              downloadsOk ? "" : " (A DOWNLOAD FAILED OR DIFFERED)");
  std::printf("  library (FileRequest)           %7.1f ms  %.3fx curl -o (goal 1.03 at 50 ms)\n", library,
              library / curl);
  std::printf("  curl -o                         %7.1f ms\n", curl);
  if (droppedIdentical == downloadRounds) {
    const double dropped = median(downloadTimes[Dropped]);
    std::printf("  dropped at 80%%, resumed         %7.1f ms  %.2fx the undisturbed (goal 1.25)\n", dropped,
                dropped / library);
    if (downloadTimes[CurlResumed].size() == static_cast<std::size_t>(downloadRounds)) {
      const double curlResumed = median(downloadTimes[CurlResumed]);
      std::printf("  dropped, curl -o then curl -C -  %7.1f ms  (the library's resumed one is %.2fx it)\n",
                  curlResumed, dropped / curlResumed);
    } else {
      std::printf("  dropped, curl -o then curl -C -  FAILED in %zu of %d rounds\n",
                  downloadRounds - downloadTimes[CurlResumed].size(), downloadRounds);
    }
  } else {
    std::printf("  dropped at 80%%                  FAILED: %d of %d finished, %d byte-identical%s%s\n",
                droppedFinished, downloadRounds, droppedIdentical, droppedCode.empty() ? "" : ", code ",
                droppedCode.c_str());
  }
  return downloadsOk ? 0 : 1;
}
