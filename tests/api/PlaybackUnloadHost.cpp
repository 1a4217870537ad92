// A host that loads the library with dlopen, plays a cached track, destroys
// its wrapper during or after the track, waits with waitUntilIdle and
// unloads it with dlclose, cycle after cycle; run by PlaybackUnloadTest as
// a child process, and by hand for longer runs. It reaches the library only
// through dlsym and the wrapper's virtual operations.
//
//   velvo_playback_unload_host <library> <work dir> <cycles> <quiet ms>
//
// The cycles take turns: Destroy 0.3 s into the track without stopMusic;
// stopMusic and then Destroy; Destroy once the host heard the track's end,
// without stopMusic; Destroy while the track is paused. The track (id 1001,
// WAV, about 1 s) must be in the work directory's music folder. After the
// cycles it waits until the process has no more threads than before the
// first load, at most <quiet ms>, then VELVO_UNLOAD_STAY_MS more if set,
// and prints "cycles <n> played <tracks started>
// threads before <n> after <n> (<names>) settled in <ms>" (threads of the
// process before the first load and at the end). Exit code 0 when every play started,
// every wait returned true and every dlclose succeeded.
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
#include <velvomusic/platform/PlaybackNotification.h>

namespace {

using CreateFunction = VelvoMusicWrapper* (*)();
using DestroyFunction = void (*)(VelvoMusicWrapper*);
using WaitFunction = bool (*)(int);
using WorkDirectoryFunction = void (*)(const std::string&);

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

template <typename Function>
Function symbol(void* library, const char* name) {
  void* found = ::dlsym(library, name);
  if (found == nullptr) {
    std::fprintf(stderr, "no symbol %s\n", name);
    std::exit(2);
  }
  return reinterpret_cast<Function>(found);
}

// The end of the track, as the host's window hears it; lives in the host.
struct Ends {
  std::mutex guard;
  std::condition_variable changed;
  int count = 0;

  void arrive() {
    std::lock_guard<std::mutex> lock(guard);
    ++count;
    changed.notify_all();
  }
  bool waitFor(int total) {
    std::unique_lock<std::mutex> lock(guard);
    return changed.wait_for(lock, std::chrono::seconds(60), [&] { return count >= total; });
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s library work cycles quiet-ms\n", argv[0]);
    return 2;
  }
  const std::string libraryPath = argv[1];
  const std::string work = argv[2];
  const int cycles = std::atoi(argv[3]);
  const int quietMs = std::atoi(argv[4]);
  std::thread([] {}).join();
  const int before = threadCount();
  int failures = 0;
  int played = 0;
  Ends ends;
  int endsWanted = 0;

  for (int cycle = 0; cycle < cycles && failures == 0; ++cycle) {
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
    VelvoWindow window;
    window.onPlaybackEnd = [&ends](HWND, PlaybackNotifyStatus status) {
      if (status == PlaybackNotifyStatus::Successful) ends.arrive();
    };
    const int turn = cycle % 4;
    if (wrapper->playMusic(1001, "wav", [](std::int64_t) { return false; }, &window) ==
        PlayResult::Started) {
      ++played;
    } else {
      std::fprintf(stderr, "cycle %d: the track did not start\n", cycle);
      ++failures;
    }
    if (turn == 2) {
      ++endsWanted;
      if (!ends.waitFor(endsWanted)) {
        std::fprintf(stderr, "cycle %d: the end did not come\n", cycle);
        ++failures;
      }
    } else {
      // Destroyed, stopped or paused once the track is really playing: its
      // position has moved, however long the device took to start.
      const auto bound = std::chrono::steady_clock::now() + std::chrono::minutes(1);
      while (wrapper->musicPosition() <= 0 && std::chrono::steady_clock::now() < bound) {
        std::this_thread::yield();
      }
      if (wrapper->musicPosition() <= 0) {
        std::fprintf(stderr, "cycle %d: the track never moved\n", cycle);
        ++failures;
      }
      if (turn == 1) wrapper->stopMusic();
      if (turn == 3) wrapper->pauseMusic();
    }
    destroy(wrapper);
    if (!waitUntilIdle(30000)) {
      std::fprintf(stderr, "cycle %d: waitUntilIdle returned false\n", cycle);
      ++failures;
      break;
    }
    if (::dlclose(library) != 0) {
      std::fprintf(stderr, "dlclose: %s\n", ::dlerror());
      ++failures;
    }
  }
  // GStreamer keeps its own pooled streaming threads a while after a
  // pipeline ends (and stays loaded); they end by themselves.
  const auto start = std::chrono::steady_clock::now();
  const auto bound = start + std::chrono::milliseconds(quietMs);
  while (threadCount() > before && std::chrono::steady_clock::now() < bound) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const auto settled = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  if (const char* stay = std::getenv("VELVO_UNLOAD_STAY_MS")) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(stay)));
  }
  std::printf("cycles %d played %d threads before %d after %d (%s) settled in %lld ms\n", cycles,
              played, before, threadCount(), threadNames().c_str(),
              static_cast<long long>(settled.count()));
  std::fflush(stdout);
  return failures == 0 ? 0 : 1;
}
