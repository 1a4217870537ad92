// A host of the C++ face with records of its own under the face's names,
// in the global namespace, before and after the face: it compiles only
// when the face keeps its records in namespace velvomusic and brings
// none of them into the global one. On Windows it includes <windows.h>
// afterwards and uses what WIN32_LEAN_AND_MEAN would leave out. Compiled,
// not run, by scripts/check-cpp-face.sh with each standard the face takes.
struct MusicItem {
  int hostsOwn;
};
enum class PlaybackState { Mine };
using MusicListCallback = int;

#include <velvomusic/velvomusic.hpp>

struct TagItem {
  const char* hostsOwn;
};
struct GatewayInfo {
  long hostsOwn;
};
enum PlayResult { HostsOwnResult };
#if !defined(_WIN32)
struct VelvoWindow {
  int hostsOwn;
};
typedef int HWND;
#endif

#if defined(WIN32_LEAN_AND_MEAN)
#error "the face left WIN32_LEAN_AND_MEAN defined"
#endif

#if defined(_WIN32)
#include <windows.h>
#endif

int searchFirstPage(velvomusic::c::Wrapper& music) {
  velvomusic::MusicSearchParams params;
  const MusicItem mine = {1};
  return music.searchMusic(params, [mine](bool, int, int, const std::vector<velvomusic::MusicItem>& tracks) {
    static_cast<void>(mine.hostsOwn + static_cast<int>(tracks.size()));
  });
}

velvomusic::PlaybackState state() { return velvomusic::PlaybackState::Playing; }
PlaybackState mine() { return PlaybackState::Mine; }

#if defined(_WIN32)
// Declared by the whole <windows.h> (mmsystem.h, shellapi.h) only.
unsigned long now() { return timeGetTime(); }
void* shellExecute() { return reinterpret_cast<void*>(&ShellExecuteW); }
#endif
