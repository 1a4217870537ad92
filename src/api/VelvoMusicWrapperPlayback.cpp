#include "api/VelvoMusicWrapperImpl.h"

// Playback operations. The player has no playback device yet: nothing is
// ever open, so every operation answers as it does when idle.

PlayResult VelvoMusicWrapperImpl::playMusic(std::int64_t, const std::string&, PlaybackTickCallback,
                                            HWND) {
  return PlayResult::Failed;
}

PlayResult VelvoMusicWrapperImpl::playMusic(std::int64_t id, const std::string& format,
                                            HWND window) {
  return playMusic(id, format, PlaybackTickCallback(), window);
}

bool VelvoMusicWrapperImpl::pauseMusic() { return false; }

bool VelvoMusicWrapperImpl::resumeMusic() { return false; }

bool VelvoMusicWrapperImpl::stopMusic() { return false; }

int VelvoMusicWrapperImpl::musicLength() { return 0; }

int VelvoMusicWrapperImpl::musicPosition() { return 0; }

bool VelvoMusicWrapperImpl::closeMusic() { return stopMusic(); }
