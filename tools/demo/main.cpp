// The demo host: sets a work directory, creates a wrapper, shows where its
// track cache lives and releases it again.
#include <velvomusic/api/VelvoMusicWrapper.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  CLI::App app{"Velvo music demo host"};
  std::string workDir;
  app.add_option("--work-dir", workDir, "Folder that holds the track cache")->required();
  CLI11_PARSE(app, argc, argv);

  VelvoMusicWrapper::setWorkDirectory(workDir);
  VelvoMusicWrapper* wrapper = VelvoMusicWrapper::Create();
  std::printf("music directory: %s\n", VelvoMusicWrapper::workDirectory().c_str());
  const std::string cached = wrapper->localMusicPath(1, "wav");
  std::printf("track 1 cached: %s\n", cached.empty() ? "no" : cached.c_str());
  VelvoMusicWrapper::Destroy(wrapper);
  return 0;
}
