// Includes only the public header of the installed package.

#include <cstdio>

#include <velvomusic/api/VelvoMusicWrapper.h>

int main(int argc, char** argv) {
  if (argc > 1) VelvoMusicWrapper::setWorkDirectory(argv[1]);
  VelvoMusicWrapper* wrapper = VelvoMusicWrapper::Create();
  std::printf("%s\n", VelvoMusicWrapper::workDirectory().c_str());
  const bool idle = wrapper->musicLength() == 0 && !wrapper->stopMusic();
  VelvoMusicWrapper::Destroy(wrapper);
  return idle ? 0 : 1;
}
