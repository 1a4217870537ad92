#pragma once

// How the gateway settings are put together from the environment and the
// settings file, apart from the process environment so that tests can
// supply their own.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "gateway/GatewaySettings.h"

namespace nimbo_signer {

// The value of the environment variable `name`, or empty text when unset.
using EnvironmentLookup = std::function<std::string(const char* name)>;

// What the text of a settings file gives: a JSON object whose members
// "baseUrl", "region", "serviceName", "accessKeyId", "secretAccessKey" and
// "caFile" are all text (each may be left out), their values passing
// checkGatewaySettings for a part of a set once dropTrailingSlash has
// taken one "/" off the base URL; or, in `error`, why it gives nothing (not JSON, not an object,
// an unknown member, a member that is not text, a value refused: "member
// \"region\": holds a control character"). The error never quotes a
// value, nor a member name long enough to be a secret or holding a control
// character. The tree JsonCpp built and its report are wiped before they
// are freed. Never throws but std::bad_alloc.
struct SettingsFileContent {
  GatewaySettings values;
  std::string error;
};
SettingsFileContent parseSettingsFile(std::string_view text);

// Each value from its environment variable when that is set and not empty,
// else from the settings file text `fileText` (empty text: no file), the
// region defaulting to "cn-north-1", one trailing "/" of the base URL
// dropped (dropTrailingSlash):
//   VELVO_GATEWAY_URL, VELVO_GATEWAY_REGION, VELVO_GATEWAY_SERVICE,
//   VELVO_ACCESS_KEY_ID, VELVO_SECRET_ACCESS_KEY, VELVO_CA_FILE.
// The variables pass checkGatewaySettings (a part of a set) first: when one
// is refused, environmentError names it and why ("VELVO_ACCESS_KEY_ID:
// holds a control character") and no value is taken from any source, the
// file's included, since the variable was meant to replace the file's.
// A file text that cannot be used contributes nothing and its reason goes
// to settingsFileError. Never throws but std::bad_alloc.
GatewaySettingsInEffect settingsFromSources(const EnvironmentLookup& environment,
                                            std::string_view fileText);

// settingsFromSources with the file named by the variable
// VELVO_GATEWAY_CONFIG of `environment`, recorded as settingsFile, read as
// readFileText reads (never waiting, at most kSettingsFileLimit bytes); a
// file that cannot be read gives nothing and says why in settingsFileError.
// A VELVO_GATEWAY_CONFIG with a control character refuses the environment.
GatewaySettingsInEffect loadGatewaySettings(const EnvironmentLookup& environment);

// Reads the settings file at `path` as loadGatewaySettings reads its own
// and makes its settings the host's (replaceGatewaySettings, a whole set,
// `path` as the host file). Returns why it was refused ("no such file",
// "it gives no secretAccessKey", "member \"baseUrl\": ..."), nothing
// changed but hostSettingsRefusal(), which then says the same; or nothing
// when they are in effect. Safe from any thread.
std::optional<std::string> configureGatewaySettingsFromFile(const std::string& path);

// The region used when no source gives one.
extern const char kDefaultRegion[];

}  // namespace nimbo_signer
