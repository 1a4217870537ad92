// A sample host in C++ for velvomusic.dll, built by the host's own compiler
// (MSVC, or any MinGW; C++14 or later) on the header-only face
// velvomusic.hpp: the class's records and std::function callables in
// namespace velvomusic, only C types into the DLL.
// Searches the catalogue and downloads the first track into the cache.
//   velvo_sample_cpp WORK_DIR
// The gateway and key pair come from the VELVO_* variables.
#include <velvomusic/velvomusic.hpp>

#include <cstdio>
#include <future>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::printf("usage: velvo_sample_cpp WORK_DIR\n");
    return 2;
  }
  using velvomusic::MusicItem;
  using velvomusic::c::Wrapper;
  if (Wrapper::version() >> 16 != VELVOMUSIC_VERSION_MAJOR) {
    std::printf("cpp sample: velvomusic.dll is of another release than these headers\n");
    return 1;
  }
  Wrapper::setWorkDirectory(argv[1]);
  Wrapper music;
  if (!music.valid()) return 1;

  // Answers come on a worker thread; a promise hands each to this one.
  std::promise<std::vector<MusicItem>> found;
  velvomusic::MusicSearchParams params;  // page 1 of 20 unless set
  params.perpage = 5;
  int status = music.searchMusic(params, [&found](bool ok, int code, int, const std::vector<MusicItem>& tracks) {
    if (!ok) std::printf("cpp sample: search answered %d\n", code);
    found.set_value(ok ? tracks : std::vector<MusicItem>());
  });
  if (status != VELVO_ACCEPTED) {
    std::printf("cpp sample: search refused: %s\n", velvomusic::c::codeText(status).c_str());
    return 1;
  }
  const std::vector<MusicItem> tracks = found.get_future().get();
  if (tracks.empty()) return 1;
  std::printf("cpp sample: search found %u tracks; first \"%s\"\n", static_cast<unsigned>(tracks.size()),
              tracks[0].displayTitle.c_str());

  std::promise<std::string> downloaded;
  status = music.downloadMusic(
      "cpp-sample", tracks[0].id, 0, tracks[0].assetFormat, "127.0.0.1", [](std::int64_t, int) {},
      [&downloaded](std::int64_t, bool ok, int code, const std::string& path) {
        if (!ok) std::printf("cpp sample: download failed: %s\n", velvomusic::c::codeText(code).c_str());
        downloaded.set_value(ok ? path : std::string());
      });
  if (status != VELVO_ACCEPTED) return 1;
  const std::string path = downloaded.get_future().get();
  if (path.empty()) return 1;
  std::printf("cpp sample: downloaded into %s\n", path.c_str());
  std::printf("cpp sample: ok\n");
  return 0;
}
