#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "gateway/GatewaySettings.h"

namespace nimbo_signer {

// The one check every source of gateway settings passes before its values
// are used: the host's (configureGateway), a file the host names
// (configureGatewayFromFile), the VELVO_* variables and the settings file
// they name.

// How much a source must give: a whole set (the host's own, or a file the
// host names), or a part that other sources may complete (one VELVO_*
// variable, the settings file they name).
enum class SettingsScope { Whole, Part };

// The first fault of `settings`, or none when they can be used:
// - no value holds a control character (below 0x20, or 0x7F);
// - the base URL is "http://" or "https://" and a host (and port) alone
//   (isGatewayBaseUrl);
// - the access key id, region and service name hold only what a credential
//   scope can carry: ASCII letters, digits, "-", "_", ".", "~" (no comma,
//   space or "/"), at most kMaxScopeValueLength characters;
// - the CA file, when named, is a regular file of PEM certificates
//   (caFileRefusal; it is read);
// - for SettingsScope::Whole, the base URL, the access key id and the
//   secret are given. An empty value is otherwise no fault: it is unset.
// Never throws but std::bad_alloc. Reads no setting of the process.
std::optional<SettingsRefusal> checkGatewaySettings(const GatewaySettings& settings,
                                                    SettingsScope scope);

// The longest access key id, region or service name accepted.
constexpr std::size_t kMaxScopeValueLength = 128;

// Whether `url` is "http://" or "https://" followed by a host alone: a DNS
// name of at most 253 characters (labels of letters, digits, "-" and "_",
// 1 to 63 each, joined by ".") or an IP literal (dotted IPv4, or IPv6 in
// brackets), optionally ":" and a port from 1 to 65535; no user, path,
// query, fragment or trailing "/".
bool isGatewayBaseUrl(const std::string& url);

// Whether `text` holds a control character (below 0x20, or 0x7F).
bool hasControlCharacter(std::string_view text);

// The one rule for a trailing "/" of a base URL, which every source (the
// VELVO_* variables, a settings file, configureGateway) applies before the
// check: one "/" at the end is dropped ("https://gw.test/" is
// "https://gw.test"); a second one stays, and the check refuses it.
void dropTrailingSlash(std::string& baseUrl);

// checkGatewaySettings with SettingsScope::Whole found nothing wrong.
bool isUsableHostSettings(const GatewaySettings& settings);

// The name a field has in GatewayConfig and in the settings file
// ("baseUrl", "caFile", ...).
const char* fieldName(GatewayField field);

}  // namespace nimbo_signer
