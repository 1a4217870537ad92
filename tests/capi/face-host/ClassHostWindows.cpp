// A Windows host of the exported class that includes <windows.h> after the
// class's header: the header must neither include a trimmed <windows.h>
// (WIN32_LEAN_AND_MEAN would leave out timeGetTime and ShellExecuteW, and
// the host's own include would then add nothing) nor leave a macro of its
// own set. Compiled, not run, by scripts/check-cpp-face.sh.
#include <velvomusic/api/VelvoMusicWrapper.h>

#if defined(WIN32_LEAN_AND_MEAN)
#error "the class's header left WIN32_LEAN_AND_MEAN defined"
#endif

#include <windows.h>

unsigned long now() { return timeGetTime(); }
void* shellExecute() { return reinterpret_cast<void*>(&ShellExecuteW); }

PlayResult play(VelvoMusicWrapper& music, HWND window) { return music.playMusic(7, "wav", window); }
