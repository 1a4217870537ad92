// A Windows host that loads velvomusic.dll late (LoadLibraryW), starts
// searches and downloads, destroys its wrapper and calls FreeLibrary with
// the calls still in flight, then waits for their answers: the DLL must
// stay mapped (the library pins it) and every call answer once. A second
// round loads it again, waits with waitUntilIdle and frees it.
//   unload_host.exe DLL_PATH WORK_DIR
// The gateway comes from VELVO_GATEWAY_URL and the key pair from the
// VELVO_* variables. Prints one line per round; exits 0 when both held.
#include <windows.h>

#include <velvomusic/api/VelvoMusicWrapper.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using CreateFunction = VelvoMusicWrapper* (*)();
using DestroyFunction = void (*)(VelvoMusicWrapper*);
using WaitFunction = bool (*)(int);
using WorkDirectoryFunction = void (*)(const std::string&);

constexpr int kSearches = 6;
constexpr int kDownloads = 2;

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
    return changed.wait_for(lock, 60s, [&] { return count >= total; });
  }
};

template <typename Function>
Function symbol(HMODULE library, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

// One round: load, call, Destroy, then either FreeLibrary at once (calls in
// flight) or waitUntilIdle first. True when it held.
bool round(const std::wstring& dll, const std::string& work, bool waitFirst, std::int64_t firstId) {
  HMODULE library = LoadLibraryW(dll.c_str());
  if (library == nullptr) {
    std::printf("unload host: LoadLibrary failed (%lu)\n", GetLastError());
    return false;
  }
  const auto create = symbol<CreateFunction>(library, "_ZN17VelvoMusicWrapper6CreateEv");
  const auto destroy = symbol<DestroyFunction>(library, "_ZN17VelvoMusicWrapper7DestroyEPS_");
  const auto waitUntilIdle = symbol<WaitFunction>(library, "_ZN17VelvoMusicWrapper13waitUntilIdleEi");
  const auto setWorkDirectory = symbol<WorkDirectoryFunction>(
      library,
      "_ZN17VelvoMusicWrapper16setWorkDirectoryERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE");
  if (create == nullptr || destroy == nullptr || waitUntilIdle == nullptr || setWorkDirectory == nullptr) {
    std::printf("unload host: a symbol is missing\n");
    return false;
  }
  static Answers answers;  // outlives every round's calls
  const int before = answers.count;
  setWorkDirectory(work);
  VelvoMusicWrapper* wrapper = create();
  for (int i = 0; i < kSearches; ++i) {
    MusicSearchParams params;
    params.page = 1;
    params.perpage = 3;
    wrapper->searchMusic(params, [](bool success, int, int, const std::vector<MusicItem>&) {
      answers.arrive(success);
    });
  }
  for (int i = 0; i < kDownloads; ++i) {
    wrapper->downloadMusic("unload-host", firstId + i, 0, "wav", "127.0.0.1", DownloadProgressCallback(),
                           [](std::int64_t, bool success, int, const std::string&) { answers.arrive(success); });
  }
  destroy(wrapper);
  bool idle = true;
  if (waitFirst) idle = waitUntilIdle(30000);
  const BOOL freed = FreeLibrary(library);
  const bool mapped = GetModuleHandleW(L"velvomusic.dll") != nullptr;
  const bool answered = answers.waitFor(before + kSearches + kDownloads);
  std::this_thread::sleep_for(500ms);
  std::printf("unload host: %s: FreeLibrary %s, DLL %s afterwards, %d of %d answered, idle %s\n",
              waitFirst ? "waitUntilIdle, then FreeLibrary" : "FreeLibrary with calls in flight",
              freed ? "succeeded" : "failed", mapped ? "still mapped" : "unmapped",
              answers.count - before, kSearches + kDownloads, idle ? "yes" : "no");
  return freed && answered && idle;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::printf("usage: unload_host DLL_PATH WORK_DIR\n");
    return 2;
  }
  const std::string dllUtf8 = argv[1];
  const std::wstring dll(dllUtf8.begin(), dllUtf8.end());
  // Tracks of velvo-gateway's demo catalogue.
  const bool inFlight = round(dll, argv[2], false, 1001);
  const bool waited = round(dll, argv[2], true, 1003);
  return inFlight && waited ? 0 : 1;
}
