
#include "api/VelvoMusicWrapperImpl.h"
#include <velvomusic/api/VelvoMusicWrapper.h>

#include "api/WorkDirectory.h"
#include "gateway/GatewaySettings.h"
#include "platform/PathSeparator.h"

namespace {

// The process-wide work directory. Like the functions that use it, it is
// not synchronised: the host sets it before it creates wrappers.
std::string& storedWorkDirectory() {
  static std::string value;
  return value;
}

}  // namespace

VelvoMusicWrapper::~VelvoMusicWrapper() = default;

VelvoMusicWrapper* VelvoMusicWrapper::Create() { return new VelvoMusicWrapperImpl(); }

void VelvoMusicWrapper::Destroy(VelvoMusicWrapper* wrapper) { delete wrapper; }

void VelvoMusicWrapper::setWorkDirectory(const std::string& directory) {
  if (directory.empty()) return;
  storedWorkDirectory() =
      velvo_api::musicSubdirectory(directory, velvo_platform::pathSeparator());
}

const std::string& VelvoMusicWrapper::workDirectory() { return storedWorkDirectory(); }

GatewayInfo VelvoMusicWrapper::gatewayInfo() {
  const nimbo_signer::GatewaySettings& settings = nimbo_signer::gatewaySettings();
  GatewayInfo info;
  info.baseUrl = settings.baseUrl;
  info.region = settings.region;
  info.serviceName = settings.serviceName;
  info.accessKeyId = settings.accessKeyId;
  info.secretSet = !settings.secretAccessKey.empty();
  return info;
}
