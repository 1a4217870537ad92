// Includes only the public header of the installed package.

#include <cstdio>

#include <velvomusic/api/VelvoMusicWrapper.h>

static_assert(__cplusplus >= 201703L, "VelvoMusic::velvomusic compiles its users as C++17");

int main(int argc, char** argv) {
  if (argc > 1) VelvoMusicWrapper::setWorkDirectory(argv[1]);
  // The process-wide settings link and take effect from the install tree.
  GatewayConfig gateway;
  gateway.baseUrl = "http://127.0.0.1:9";
  gateway.accessKeyId = "0123456789ABCDEF0123456789ABCDEF";
  const bool refused = !VelvoMusicWrapper::configureGateway(gateway);  // no secret
  gateway.secretAccessKey = "FEDCBA9876543210FEDCBA9876543210";
  const bool configured = VelvoMusicWrapper::configureGateway(gateway) &&
                          VelvoMusicWrapper::gatewayInfo().baseUrlSource == GatewaySource::Host;
  VelvoMusicWrapper::setDownloadTimeLimit(300);
  VelvoMusicWrapper* wrapper = VelvoMusicWrapper::Create();
  std::printf("%s\n", VelvoMusicWrapper::workDirectory().c_str());
  // Non-virtual members link through the exported class as well.
  const bool idle =
      wrapper->musicLength() == 0 && !wrapper->stopMusic() && !wrapper->cancelDownload(1);
  VelvoMusicWrapper::Destroy(wrapper);
  return idle && refused && configured ? 0 : 1;
}
