// A Windows host of velvomusic.dll, built from the installed public headers
// and the import library alone: searches the catalogue, downloads the
// shortest track into the cache and plays it to its end, hearing the end
// on a window of its own as a host does.
//   dll_host.exe WORK_DIR
// The gateway comes from VELVO_GATEWAY_URL and the key pair from the
// VELVO_* variables. Prints one line per step; exits 0 when every step
// succeeded, 1 otherwise.
#include <windows.h>
#include <mmsystem.h>

#include <velvomusic/api/VelvoMusicWrapper.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// One answer of a service call, handed from its worker thread.
template <typename Answer>
class Pending {
 public:
  void finish(Answer value) {
    std::lock_guard<std::mutex> lock(guard);
    answer = std::move(value);
    done = true;
    changed.notify_all();
  }
  bool wait(Answer& out) {
    std::unique_lock<std::mutex> lock(guard);
    if (!changed.wait_for(lock, 60s, [this] { return done; })) return false;
    out = answer;
    return true;
  }

 private:
  std::mutex guard;
  std::condition_variable changed;
  bool done = false;
  Answer answer{};
};

struct SearchAnswer {
  bool success = false;
  int code = 0;
  std::vector<MusicItem> musics;
};

struct DownloadAnswer {
  bool success = false;
  int code = 0;
  std::string path;
};

int fail(const char* step, int code) {
  std::printf("dll host: %s failed (code %d)\n", step, code);
  return 1;
}

// The status of the first MM_MCINOTIFY that `window` receives within
// `limit`; 0 when none came.
WPARAM waitForNotification(HWND window, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    MSG message;
    while (PeekMessageW(&message, window, 0, 0, PM_REMOVE)) {
      if (message.message == MM_MCINOTIFY) return message.wParam;
    }
    Sleep(10);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::printf("usage: dll_host WORK_DIR\n");
    return 2;
  }
  VelvoMusicWrapper::setWorkDirectory(argv[1]);
  VelvoMusicWrapper* wrapper = VelvoMusicWrapper::Create();

  auto searched = std::make_shared<Pending<SearchAnswer>>();
  MusicSearchParams params;
  params.page = 1;
  params.perpage = 20;
  wrapper->searchMusic(params, [searched](bool success, int code, int, const std::vector<MusicItem>& musics) {
    searched->finish(SearchAnswer{success, code, musics});
  });
  SearchAnswer search;
  if (!searched->wait(search)) return fail("search (no answer)", 0);
  if (!search.success || search.musics.empty()) return fail("search", search.code);
  const MusicItem* shortest = &search.musics.front();
  for (const MusicItem& item : search.musics) {
    if (item.duration > 0 && item.duration < shortest->duration) shortest = &item;
  }
  const std::string format = shortest->assetFormat.empty() ? "wav" : shortest->assetFormat;
  std::printf("dll host: search found %zu tracks; track %lld, %d s, %s\n", search.musics.size(),
              static_cast<long long>(shortest->id), shortest->duration, format.c_str());

  auto downloaded = std::make_shared<Pending<DownloadAnswer>>();
  wrapper->downloadMusic("dll-host", shortest->id, 0, format, "127.0.0.1", [](std::int64_t, int) {},
                         [downloaded](std::int64_t, bool success, int code, const std::string& path) {
                           downloaded->finish(DownloadAnswer{success, code, path});
                         });
  DownloadAnswer download;
  if (!downloaded->wait(download)) return fail("download (no answer)", 0);
  if (!download.success) return fail("download", download.code);
  std::error_code error;
  const auto size = std::filesystem::file_size(std::filesystem::u8path(download.path), error);
  if (error || size == 0 || download.path != wrapper->localMusicPath(shortest->id, format)) {
    return fail("download (cache file)", 0);
  }
  std::printf("dll host: downloaded %llu bytes into %s\n", static_cast<unsigned long long>(size),
              download.path.c_str());

  HWND window = CreateWindowExW(0, L"STATIC", L"dll host", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                nullptr, nullptr);
  if (window == nullptr) return fail("notification window", static_cast<int>(GetLastError()));
  if (wrapper->playMusic(shortest->id, format, window) != PlayResult::Started) return fail("play", 0);
  const int length = wrapper->musicLength();
  const int lengthError = length - shortest->duration * 1000;
  if (lengthError < -1000 || lengthError > 1000) return fail("play (length)", length);
  const WPARAM ended = waitForNotification(window, std::chrono::milliseconds(length) + 60s);
  if (ended != MCI_NOTIFY_SUCCESSFUL) return fail("play (end notification)", static_cast<int>(ended));
  std::printf("dll host: played %d ms to its end\n", length);
  if (!wrapper->stopMusic()) return fail("stop", 0);

  DestroyWindow(window);
  VelvoMusicWrapper::Destroy(wrapper);
  std::printf("dll host: ok\n");
  return 0;
}
