// A host that loads the library with dlopen, uses it, destroys its wrapper,
// waits with waitUntilIdle and unloads it with dlclose, cycle after cycle;
// run by LibraryUnloadTest as a child process against the parent's local
// gateway (the VELVO_* variables). It reaches the library only through
// dlsym and the wrapper's virtual operations, as a host that loads it late
// does.
//
//   velvo_unload_host <library> <work dir> <mode> <cycles> <quiet ms>
//
// mode "settled": every call has answered before Destroy; "inflight":
// Destroy and the wait come at once, with the calls still on their way;
// "exit": the calls start and the process exits <quiet ms> later, without
// Destroy, wait or dlclose. After the cycles it waits <quiet ms> and prints
// "cycles <n> answered <calls answered> succeeded <successes> threads left
// <threads of the process beyond those it had before the first load>".
// Exit code 0 when every wait returned true and every dlclose succeeded.
#include <dirent.h>
#include <dlfcn.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include <velvomusic/api/VelvoMusicWrapper.h>

namespace {

using CreateFunction = VelvoMusicWrapper* (*)();
using DestroyFunction = void (*)(VelvoMusicWrapper*);
using WaitFunction = bool (*)(int);
using WorkDirectoryFunction = void (*)(const std::string&);

constexpr int kSearches = 4;
constexpr int kDownloads = 2;

int threadCount() {
  int count = 0;
  if (DIR* tasks = ::opendir("/proc/self/task")) {
    while (const dirent* entry = ::readdir(tasks)) {
      if (entry->d_name[0] != '.') ++count;
    }
    ::closedir(tasks);
  }
  return count;
}

// Counts the answers of every cycle; lives in the host, outside the library.
struct Answers {
  std::mutex guard;
  std::condition_variable changed;
  int count = 0;
  int succeeded = 0;

  void arrive(bool success) {
    std::lock_guard<std::mutex> lock(guard);
    ++count;
    if (success) ++succeeded;
    changed.notify_all();
  }
  bool waitFor(int total) {
    std::unique_lock<std::mutex> lock(guard);
    return changed.wait_for(lock, std::chrono::seconds(60), [&] { return count >= total; });
  }
  int now() {
    std::lock_guard<std::mutex> lock(guard);
    return count;
  }
  int successes() {
    std::lock_guard<std::mutex> lock(guard);
    return succeeded;
  }
};

template <typename Function>
Function symbol(void* library, const char* name) {
  void* found = ::dlsym(library, name);
  if (found == nullptr) {
    std::fprintf(stderr, "no symbol %s\n", name);
    std::exit(2);
  }
  return reinterpret_cast<Function>(found);
}

// The names of the process's threads, for a report.
std::string threadNames() {
  std::string names;
  if (DIR* tasks = ::opendir("/proc/self/task")) {
    while (const dirent* entry = ::readdir(tasks)) {
      if (entry->d_name[0] == '.') continue;
      const std::string path = std::string("/proc/self/task/") + entry->d_name + "/comm";
      if (std::FILE* comm = std::fopen(path.c_str(), "r")) {
        char name[64] = {};
        if (std::fgets(name, sizeof name, comm) != nullptr) {
          std::string text = name;
          if (!text.empty() && text.back() == '\n') text.pop_back();
          names += (names.empty() ? "" : ",") + text;
        }
        std::fclose(comm);
      }
    }
    ::closedir(tasks);
  }
  return names;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s library work mode cycles quiet-ms\n", argv[0]);
    return 2;
  }
  const std::string libraryPath = argv[1];
  const std::string work = argv[2];
  const std::string mode = argv[3];
  const int cycles = std::atoi(argv[4]);
  const int quietMs = std::atoi(argv[5]);
  Answers answers;
  int failures = 0;
  // The host's own threads before the library runs. A first thread of the
  // host's own starts the helper thread ThreadSanitizer adds with it.
  std::thread([] {}).join();
  const int baseline = threadCount();

  for (int cycle = 0; cycle < cycles; ++cycle) {
    void* library = ::dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      std::fprintf(stderr, "dlopen: %s\n", ::dlerror());
      return 2;
    }
    const auto create = symbol<CreateFunction>(library, "_ZN17VelvoMusicWrapper6CreateEv");
    const auto destroy = symbol<DestroyFunction>(library, "_ZN17VelvoMusicWrapper7DestroyEPS_");
    const auto waitUntilIdle = symbol<WaitFunction>(library, "_ZN17VelvoMusicWrapper13waitUntilIdleEi");
    const auto setWorkDirectory = symbol<WorkDirectoryFunction>(
        library,
        "_ZN17VelvoMusicWrapper16setWorkDirectoryERKNSt7__cxx1112basic_stringIcSt11char_"
        "traitsIcESaIcEEE");

    setWorkDirectory(work);
    VelvoMusicWrapper* wrapper = create();
    for (int i = 0; i < kSearches; ++i) {
      MusicSearchParams params;
      params.page = 1;
      params.perpage = 1;
      params.phrase = "rain";
      wrapper->searchMusic(params, [&answers](bool success, int code, int, const std::vector<MusicItem>&) {
        answers.arrive(success && code == 200);
      });
    }
    for (int i = 0; i < kDownloads; ++i) {
      const std::int64_t id = cycle * 10 + i + 1;
      wrapper->downloadMusic("pin", id, 0, "bin", "", DownloadProgressCallback(),
                             [&answers](std::int64_t, bool success, int, const std::string&) {
                               answers.arrive(success);
                             });
    }
    if (mode == "exit") {
      // Leaves, <quiet ms> later, while signing and transfers run: OpenSSL
      // must not clean up under them.
      std::this_thread::sleep_for(std::chrono::milliseconds(quietMs));
      std::exit(0);
    }
    const int expected = (cycle + 1) * (kSearches + kDownloads);
    if (mode == "settled" && !answers.waitFor(expected)) {
      std::fprintf(stderr, "cycle %d: the calls did not answer\n", cycle);
      return 3;
    }
    destroy(wrapper);
    if (!waitUntilIdle(30000)) {
      std::fprintf(stderr, "cycle %d: waitUntilIdle returned false\n", cycle);
      ++failures;
      break;
    }
    if (answers.now() != expected) {
      std::fprintf(stderr, "cycle %d: idle with %d of %d answers\n", cycle, answers.now(), expected);
      ++failures;
    }
    if (::dlclose(library) != 0) {
      std::fprintf(stderr, "dlclose: %s\n", ::dlerror());
      ++failures;
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(quietMs));
  std::printf("cycles %d answered %d succeeded %d threads left %d (%s)\n", cycles, answers.now(),
              answers.successes(), threadCount() - baseline, threadNames().c_str());
  std::fflush(stdout);
  return failures == 0 ? 0 : 1;
}
