#include "gateway/GatewaySettings.h"

#include <openssl/crypto.h>

#include <mutex>
#include <utility>

#include "gateway/GatewaySettingsCheck.h"
#include "gateway/GatewaySettingsSource.h"
#include "platform/Environment.h"

namespace nimbo_signer {
namespace {

std::string processEnvironment(const char* name) { return velvo_platform::environmentVariable(name); }

// The settings in effect for the whole process.
struct ProcessSettings {
  // Guards `current`; taken by every thread that starts a request, asks
  // for the settings or replaces them, only to copy or swap the pointer.
  std::mutex guard;
  // Null until first asked for; then the environment's and the file's,
  // until the host gives its own.
  std::shared_ptr<const GatewaySettingsInEffect> current;
};

// Never destroyed: detached request threads may still ask while the
// process exits.
ProcessSettings& processSettings() {
  static ProcessSettings* const settings = new ProcessSettings;
  return *settings;
}

// The settings in effect; `lock` holds processSettings().guard.
const std::shared_ptr<const GatewaySettingsInEffect>& currentLocked(
    ProcessSettings& process, const std::lock_guard<std::mutex>& /*lock*/) {
  if (!process.current) {
    // Read once, on first use: the environment is not read again.
    process.current =
        std::make_shared<const GatewaySettingsInEffect>(loadGatewaySettings(processEnvironment));
  }
  return process.current;
}

}  // namespace

GatewaySettings::~GatewaySettings() {
  OPENSSL_cleanse(secretAccessKey.data(), secretAccessKey.size());
}

std::shared_ptr<const GatewaySettingsInEffect> gatewaySettingsInEffect() {
  ProcessSettings& process = processSettings();
  const std::lock_guard<std::mutex> lock(process.guard);
  return currentLocked(process, lock);
}

std::shared_ptr<const GatewaySettings> gatewaySettings() {
  std::shared_ptr<const GatewaySettingsInEffect> effect = gatewaySettingsInEffect();
  const GatewaySettings* settings = &effect->settings;
  return std::shared_ptr<const GatewaySettings>(std::move(effect), settings);
}

bool configureGatewaySettings(const GatewaySettings& settings) {
  if (!isUsableHostSettings(settings)) return false;
  auto next = std::make_shared<GatewaySettingsInEffect>();
  next->settings = settings;
  GatewaySettingSources& sources = next->sources;
  sources.baseUrl = sources.accessKeyId = sources.secretAccessKey = GatewaySource::Host;
  sources.serviceName = settings.serviceName.empty() ? GatewaySource::Unset : GatewaySource::Host;
  sources.region = GatewaySource::Host;
  if (settings.region.empty()) {
    next->settings.region = kDefaultRegion;
    sources.region = GatewaySource::Default;
  }
  std::shared_ptr<const GatewaySettingsInEffect> replaced;
  {
    ProcessSettings& process = processSettings();
    const std::lock_guard<std::mutex> lock(process.guard);
    // The settings file is still reported: a host may want to know that
    // the one it no longer needs is broken.
    const GatewaySettingsInEffect& before = *currentLocked(process, lock);
    next->settingsFile = before.settingsFile;
    next->settingsFileError = before.settingsFileError;
    replaced = std::move(process.current);
    process.current = std::move(next);
  }
  // `replaced` goes here, outside the guard; its secret is wiped when the
  // last request holding it ends.
  return true;
}

}  // namespace nimbo_signer
