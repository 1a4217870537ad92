#pragma once

// How the gateway settings are put together from the environment and the
// settings file, apart from the process environment so that tests can
// supply their own.

#include <functional>
#include <string>

#include "gateway/GatewaySettings.h"

namespace nimbo_signer {

// The value of the environment variable `name`, or empty text when unset.
using EnvironmentLookup = std::function<std::string(const char* name)>;

// What the text of a settings file gives: a JSON object whose members
// "baseUrl", "region", "serviceName", "accessKeyId" and "secretAccessKey"
// are all text (each may be left out), or, in `error`, why it gives
// nothing (not JSON, not an object, an unknown member, a member that is not
// text). The error never quotes a value, nor a member name long enough to
// be a secret. Never throws.
struct SettingsFileContent {
  GatewaySettings values;
  std::string error;
};
SettingsFileContent parseSettingsFile(const std::string& text);

// Each value from its environment variable when that is set and not empty,
// else from the settings file text `fileText` (empty text: no file), the
// region defaulting to "cn-north-1", trailing "/" of the base URL removed:
//   VELVO_GATEWAY_URL, VELVO_GATEWAY_REGION, VELVO_GATEWAY_SERVICE,
//   VELVO_ACCESS_KEY_ID, VELVO_SECRET_ACCESS_KEY.
// A file text that cannot be used contributes nothing and its reason goes
// to settingsFileError. Never throws but std::bad_alloc.
GatewaySettingsInEffect settingsFromSources(const EnvironmentLookup& environment,
                                            const std::string& fileText);

// settingsFromSources with the file named by the variable
// VELVO_GATEWAY_CONFIG of `environment`, recorded as settingsFile; a file
// that is missing, a directory, unreadable or empty gives nothing and says
// so in settingsFileError.
GatewaySettingsInEffect loadGatewaySettings(const EnvironmentLookup& environment);

// The region used when no source gives one.
extern const char kDefaultRegion[];

}  // namespace nimbo_signer
