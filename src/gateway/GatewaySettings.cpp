#include "gateway/GatewaySettings.h"

#include <mutex>
#include <utility>

#include "gateway/GatewaySettingsCheck.h"
#include "gateway/GatewaySettingsSource.h"
#include "platform/Environment.h"

namespace nimbo_signer {
namespace {

std::string processEnvironment(const char* name) { return velvo_platform::environmentVariable(name); }

// The host's settings for the whole process.
struct HostSettings {
  // Guards `current`; taken by every thread that starts a request, asks
  // for the settings or replaces them, only to copy or swap the pointer:
  // nothing is read from a file under it.
  std::mutex guard;
  // Null until the host gives settings.
  std::shared_ptr<const GatewaySettingsInEffect> current;
  // Why the host's last settings were refused; empty when they were taken.
  std::string refusal;
};

// Never destroyed: detached request threads may still ask while the
// process exits.
HostSettings& hostSettings() {
  static HostSettings* const settings = new HostSettings;
  return *settings;
}

}  // namespace

std::shared_ptr<const GatewaySettingsInEffect> environmentSettings() {
  // Read once, on first use; a thread that asks meanwhile waits for that
  // one read, which never blocks (the file is read as readFileText reads).
  // Never destroyed, like the host's.
  static const auto* const loaded = new std::shared_ptr<const GatewaySettingsInEffect>(
      std::make_shared<const GatewaySettingsInEffect>(loadGatewaySettings(processEnvironment)));
  return *loaded;
}

std::shared_ptr<const GatewaySettingsInEffect> gatewaySettingsInEffect() {
  {
    HostSettings& host = hostSettings();
    const std::lock_guard<std::mutex> lock(host.guard);
    if (host.current) return host.current;
  }
  return environmentSettings();
}

std::shared_ptr<const GatewaySettings> gatewaySettings() {
  std::shared_ptr<const GatewaySettingsInEffect> effect = gatewaySettingsInEffect();
  const GatewaySettings* settings = &effect->settings;
  return std::shared_ptr<const GatewaySettings>(std::move(effect), settings);
}

std::optional<SettingsRefusal> replaceGatewaySettings(const GatewaySettings& settings,
                                                      const std::string& hostFile) {
  if (auto refusal = checkGatewaySettings(settings, SettingsScope::Whole)) return refusal;
  auto next = std::make_shared<GatewaySettingsInEffect>();
  next->settings = settings;
  next->hostFile = hostFile;
  GatewaySettingSources& sources = next->sources;
  sources.baseUrl = sources.accessKeyId = sources.secretAccessKey = GatewaySource::Host;
  sources.serviceName = settings.serviceName.empty() ? GatewaySource::Unset : GatewaySource::Host;
  sources.caFile = settings.caFile.empty() ? GatewaySource::Unset : GatewaySource::Host;
  sources.region = GatewaySource::Host;
  if (settings.region.empty()) {
    next->settings.region = kDefaultRegion;
    sources.region = GatewaySource::Default;
  }
  std::shared_ptr<const GatewaySettingsInEffect> replaced;
  {
    HostSettings& host = hostSettings();
    const std::lock_guard<std::mutex> lock(host.guard);
    replaced = std::move(host.current);
    host.current = std::move(next);
    host.refusal.clear();
  }
  // `replaced` goes here, outside the guard; its secret is wiped when the
  // last request holding it ends.
  return std::nullopt;
}

std::optional<std::string> configureGatewaySettings(const GatewaySettings& settings) {
  GatewaySettings given = settings;
  dropTrailingSlash(given.baseUrl);
  const std::optional<SettingsRefusal> refusal = replaceGatewaySettings(given, std::string());
  if (!refusal) return std::nullopt;
  std::string reason = std::string(fieldName(refusal->field)) + ": " + refusal->reason;
  recordHostSettingsRefusal(reason);
  return reason;
}

std::string hostSettingsRefusal() {
  HostSettings& host = hostSettings();
  const std::lock_guard<std::mutex> lock(host.guard);
  return host.refusal;
}

void recordHostSettingsRefusal(const std::string& reason) {
  std::string copy = reason;
  HostSettings& host = hostSettings();
  const std::lock_guard<std::mutex> lock(host.guard);
  host.refusal.swap(copy);
}

}  // namespace nimbo_signer
