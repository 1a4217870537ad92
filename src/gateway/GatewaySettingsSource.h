#pragma once

// How the gateway settings are put together from their sources, apart from
// the process environment so that tests can supply their own.

#include <functional>
#include <string>

#include "gateway/GatewaySettings.h"

namespace nimbo_signer {

// The value of the environment variable `name`, or empty text when unset.
using EnvironmentLookup = std::function<std::string(const char* name)>;

// Settings from `environment` over the JSON text `fileText` (empty text: no
// file), with the default region and without trailing "/" on the base URL.
// Text that is not a JSON object contributes nothing. Never throws.
GatewaySettings settingsFromSources(const EnvironmentLookup& environment,
                                    const std::string& fileText);

// settingsFromSources with the text of the file named by the variable
// VELVO_GATEWAY_CONFIG of `environment` (nothing when unset or unreadable).
GatewaySettings loadGatewaySettings(const EnvironmentLookup& environment);

}  // namespace nimbo_signer
