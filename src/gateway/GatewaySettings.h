#pragma once

#include <memory>
#include <optional>
#include <string>

#include <velvomusic/api/GatewayInfo.h>

#include "signer/SecretText.h"

namespace nimbo_signer {

// Where the gateway is, the key pair its calls are signed with and the CA
// file its TLS peer is checked against. Every copy wipes its secret when it
// goes or is replaced (SecretText).
struct GatewaySettings {
  std::string baseUrl;          // scheme and host, no trailing "/"
  std::string region;           // credential scope region
  std::string serviceName;      // credential scope service
  std::string accessKeyId;      // named in the "authorization" header
  SecretText secretAccessKey;   // feeds the signing key only; never sent or printed
  std::string caFile;           // PEM bundle trusted instead of the system's; empty: the system's
};

// Which value of a GatewaySettings a refusal speaks of.
enum class GatewayField { BaseUrl, Region, ServiceName, AccessKeyId, SecretAccessKey, CaFile };

// Why settings are refused (checkGatewaySettings in GatewaySettingsCheck.h):
// the value at fault and what is wrong with it, in words that never quote
// the value ("holds a control character").
struct SettingsRefusal {
  GatewayField field;
  std::string reason;
};

// Where each value of a GatewaySettings came from.
struct GatewaySettingSources {
  GatewaySource baseUrl = GatewaySource::Unset;
  GatewaySource region = GatewaySource::Unset;
  GatewaySource serviceName = GatewaySource::Unset;
  GatewaySource accessKeyId = GatewaySource::Unset;
  GatewaySource secretAccessKey = GatewaySource::Unset;
  GatewaySource caFile = GatewaySource::Unset;
};

// One complete set of settings in effect, with where each value came from.
// Never changed once published; a renewal publishes a new one.
struct GatewaySettingsInEffect {
  GatewaySettings settings;
  GatewaySettingSources sources;
  // The environment's and the settings file's set only: the path named by
  // VELVO_GATEWAY_CONFIG (empty: none) and why that file gives nothing
  // (empty: it was used, or none was named); why the VELVO_* variables are
  // refused (empty: they are not), in which case no value is taken at all.
  std::string settingsFile;
  std::string settingsFileError;
  std::string environmentError;
  // The host's set only: the file it came from (configureGatewayFromFile);
  // empty when the host gave the values themselves.
  std::string hostFile;
};

// The settings in effect now: the host's once configureGatewaySettings has
// taken some, before that environmentSettings(). Safe from any thread;
// what it returns stays whole and unchanged for as long as it is held, so a
// request that holds it signs and sends with one consistent set.
std::shared_ptr<const GatewaySettingsInEffect> gatewaySettingsInEffect();

// The settings part of gatewaySettingsInEffect(), sharing its ownership.
std::shared_ptr<const GatewaySettings> gatewaySettings();

// The set of the VELVO_* variables and the settings file they name (see
// GatewaySettingsSource.h), read once, on first use, under no guard of the
// host's settings: a thread that configures the gateway never waits for it.
// Safe from any thread.
std::shared_ptr<const GatewaySettingsInEffect> environmentSettings();

// Makes the host's `settings` the ones in effect for everything that asks
// afterwards, the default region standing in for an empty one; earlier
// holders keep theirs, and the replaced secret is wiped when its last
// holder lets go. `hostFile` names the file they came from, if any.
// Refuses settings that cannot work (checkGatewaySettings, a whole set):
// returns why, and nothing is changed; nothing when they are in effect,
// and hostSettingsRefusal() is then empty again. Reads the CA file they
// name, never the settings file, and holds no guard while it reads. Safe
// from any thread.
std::optional<SettingsRefusal> replaceGatewaySettings(const GatewaySettings& settings,
                                                      const std::string& hostFile);

// The host's settings given as values (configureGateway): one trailing "/"
// of the base URL dropped (dropTrailingSlash), then replaceGatewaySettings
// with no file. Returns why they were refused, naming the member as
// GatewayConfig does ("baseUrl: is not ..."), the words hostSettingsRefusal()
// then gives too; nothing when they are in effect.
std::optional<std::string> configureGatewaySettings(const GatewaySettings& settings);

// Why the host's last settings (configureGatewaySettings, or
// configureGatewaySettingsFromFile) were refused; empty when the last ones
// were taken, or none were given. Safe from any thread.
std::string hostSettingsRefusal();

// Records `reason` as hostSettingsRefusal(): a refusal that happened
// before replaceGatewaySettings was reached.
void recordHostSettingsRefusal(const std::string& reason);

}  // namespace nimbo_signer
