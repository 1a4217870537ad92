/*
 * Carries the host's process-wide settings and questions to the parts that keep them, and creates
 * and destroys the wrapper objects. The work directory is stored here and taken up when a wrapper
 * is constructed, so it has to be set before Create. Gateway settings pass a check that answers
 * with a refusal or with nothing; an accepted set then starts the early reading of its trust
 * roots. Cancelling a download is passed to the wrapper object it is called on.
 */
#include <velvomusic/api/VelvoMusicWrapper.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "api/DownloadSizeLimit.h"
#include "api/DownloadTimeLimit.h"
#include "api/GatewayRootsAhead.h"
#include "api/LibraryIdle.h"
#include "api/VelvoMusicWrapperImpl.h"
#include "api/WorkDirectory.h"
#include "gateway/GatewaySettings.h"
#include "gateway/GatewaySettingsSource.h"
#include "gateway/GatewaySettingsCheck.h"
#include "http/GatewayLoop.h"
#include "platform/Log.h"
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

// The caller owns the object and returns it through Destroy. A work directory set afterwards is
// taken up when the next wrapper is created.
VelvoMusicWrapper* VelvoMusicWrapper::Create() { return new VelvoMusicWrapperImpl(); }

void VelvoMusicWrapper::Destroy(VelvoMusicWrapper* wrapper) { delete wrapper; }

std::uint32_t VelvoMusicWrapper::version() { return VELVOMUSIC_VERSION; }

bool VelvoMusicWrapper::waitUntilIdle(int milliseconds) {
  // A limit of zero or less still gets one round of closing idle loops and parking playback
  // threads before the answer.
  return velvo_api::waitForLibraryIdle(std::chrono::milliseconds(milliseconds));
}

void VelvoMusicWrapper::setGatewayConnectionLimit(int connections) {
  using HttpUtils::GatewayLoop;
  // The sign is tested before the cast: -1 as a size_t would be huge and end at the largest
  // setting instead of the least.
  const std::size_t fewest = std::clamp<std::size_t>(
      connections < 1 ? GatewayLoop::kLeastKeptSetting : static_cast<std::size_t>(connections),
      GatewayLoop::kLeastKeptSetting, GatewayLoop::kMostKeptSetting);
  GatewayLoop::setFewestKept(fewest);
}

void VelvoMusicWrapper::setGatewayHttp2(bool enabled) { HttpUtils::GatewayLoop::setHttp2(enabled); }

void VelvoMusicWrapper::setWorkDirectory(const std::string& directory) {
  // A NUL would end the directory early wherever the path meets the
  // system: refused as an empty one is.
  if (directory.empty() || directory.find('\0') != std::string::npos) return;
  // Reached with an accepted directory; a refused one leaves the earlier value in force.
  storedWorkDirectory() =
      velvo_api::musicSubdirectory(directory, velvo_platform::pathSeparator());
}

bool VelvoMusicWrapper::cancelDownload(std::int64_t id) {
  // Every wrapper a host holds comes from Create.
  auto* impl = dynamic_cast<VelvoMusicWrapperImpl*>(this);
  return impl != nullptr && impl->cancelDownloads(id);
}

// The reference is to the stored string itself, so a later setWorkDirectory changes what its
// holder reads.
const std::string& VelvoMusicWrapper::workDirectory() { return storedWorkDirectory(); }

GatewayInfo VelvoMusicWrapper::gatewayInfo() {
  // Held for the whole call: `settings` refers into this snapshot, and taking values and sources
  // from the same one keeps each source matched to its value.
  const std::shared_ptr<const nimbo_signer::GatewaySettingsInEffect> effect =
      nimbo_signer::gatewaySettingsInEffect();
  const nimbo_signer::GatewaySettings& settings = effect->settings;
  GatewayInfo info;
  info.baseUrl = settings.baseUrl;
  info.region = settings.region;
  info.serviceName = settings.serviceName;
  info.accessKeyId = settings.accessKeyId;
  // The host learns whether a secret is set; the secret itself is not copied out.
  info.secretSet = !settings.secretAccessKey.empty();
  info.caFile = settings.caFile;
  info.baseUrlSource = effect->sources.baseUrl;
  info.regionSource = effect->sources.region;
  info.serviceNameSource = effect->sources.serviceName;
  info.accessKeyIdSource = effect->sources.accessKeyId;
  info.secretSource = effect->sources.secretAccessKey;
  info.caFileSource = effect->sources.caFile;
  info.hostSettingsFile = effect->hostFile;
  // The environment's own state is reported under the host's settings
  // too: a host may want to know that the file it no longer needs is
  // broken.
  const std::shared_ptr<const nimbo_signer::GatewaySettingsInEffect> environment =
      nimbo_signer::environmentSettings();
  info.settingsFile = environment->settingsFile;
  info.settingsFileError = environment->settingsFileError;
  info.environmentError = environment->environmentError;
  info.configureError = nimbo_signer::hostSettingsRefusal();
  return info;
}

bool VelvoMusicWrapper::configureGateway(const GatewayConfig& config) {
  nimbo_signer::GatewaySettings settings;
  settings.baseUrl = config.baseUrl;
  settings.region = config.region;
  settings.serviceName = config.serviceName;
  settings.accessKeyId = config.accessKeyId;
  settings.secretAccessKey = config.secretAccessKey;
  settings.caFile = config.caFile;
  // An empty optional means the settings were accepted; otherwise it holds the reason.
  const std::optional<std::string> refusal = nimbo_signer::configureGatewaySettings(settings);
  if (refusal) {
    if (velvo_platform::logEnabled(LogLevel::Warning)) {
      // The reasons of the check never quote a secret.
      velvo_platform::logLine(LogLevel::Warning, "gateway", "configureGateway refused: " + *refusal);
    }
    return false;
  }
  // Must follow the acceptance, since it reads the settings in force and would otherwise take the
  // CA file of the earlier ones.
  velvo_api::readGatewayRootsAhead();
  return true;
}

GatewayFileResult VelvoMusicWrapper::configureGatewayFromFile(const std::string& path) {
  GatewayFileResult result;
  std::optional<std::string> refusal = nimbo_signer::configureGatewaySettingsFromFile(path);
  result.configured = !refusal.has_value();
  if (refusal) {
    if (velvo_platform::logEnabled(LogLevel::Warning)) {
      velvo_platform::logLine(LogLevel::Warning, "gateway",
                              "configureGatewayFromFile refused the settings file: " + *refusal);
    }
    // Moved last, because the log line above still needs the text.
    result.reason = std::move(*refusal);
  }
  if (result.configured) velvo_api::readGatewayRootsAhead();
  return result;
}

void VelvoMusicWrapper::setDownloadTimeLimit(int seconds) {
  // The namespace is needed: the bare name would find this member and call itself without end. A
  // transfer reads the limit as it starts, so one already running keeps its own.
  velvo_api::setDownloadTimeLimit(seconds);
}

void VelvoMusicWrapper::setDownloadSizeLimit(std::int64_t bytes) {
  velvo_api::setDownloadSizeLimit(bytes);
}
