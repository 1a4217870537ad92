#pragma once

#include <memory>
#include <string>

#include <velvomusic/api/GatewayInfo.h>

namespace nimbo_signer {

// Where the gateway is and the key pair its calls are signed with. Every
// copy wipes its secret when it goes.
struct GatewaySettings {
  GatewaySettings() = default;
  GatewaySettings(const GatewaySettings&) = default;
  GatewaySettings(GatewaySettings&&) = default;
  GatewaySettings& operator=(const GatewaySettings&) = default;
  GatewaySettings& operator=(GatewaySettings&&) = default;
  ~GatewaySettings();

  std::string baseUrl;          // scheme and host, no trailing "/"
  std::string region;           // credential scope region
  std::string serviceName;      // credential scope service
  std::string accessKeyId;      // named in the "authorization" header
  std::string secretAccessKey;  // feeds the signing key only; never sent or printed
};

// Where each value of a GatewaySettings came from.
struct GatewaySettingSources {
  GatewaySource baseUrl = GatewaySource::Unset;
  GatewaySource region = GatewaySource::Unset;
  GatewaySource serviceName = GatewaySource::Unset;
  GatewaySource accessKeyId = GatewaySource::Unset;
  GatewaySource secretAccessKey = GatewaySource::Unset;
};

// One complete set of settings in effect, with where each value came from
// and the state of the settings file named by VELVO_GATEWAY_CONFIG. Never
// changed once published; a renewal publishes a new one.
struct GatewaySettingsInEffect {
  GatewaySettings settings;
  GatewaySettingSources sources;
  std::string settingsFile;       // the path named; empty: none
  std::string settingsFileError;  // why that file gives nothing; empty: it was used
};

// The settings in effect now: the host's once configureGatewaySettings has
// taken some, before that those of the environment and the settings file
// (see GatewaySettingsSource.h), read on first use. Safe from any thread;
// what it returns stays whole and unchanged for as long as it is held, so a
// request that holds it signs and sends with one consistent set.
std::shared_ptr<const GatewaySettingsInEffect> gatewaySettingsInEffect();

// The settings part of gatewaySettingsInEffect(), sharing its ownership.
std::shared_ptr<const GatewaySettings> gatewaySettings();

// Makes the host's `settings` the ones in effect for everything that asks
// afterwards, the default region standing in for an empty one; earlier
// holders keep theirs, and the replaced secret is wiped when its last
// holder lets go. Refuses settings that cannot work (isUsableHostSettings
// in GatewaySettingsCheck.h): false, nothing changed.
// Safe from any thread.
bool configureGatewaySettings(const GatewaySettings& settings);

}  // namespace nimbo_signer
