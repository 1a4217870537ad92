#include "gateway/GatewaySettingsCheck.h"

#include "gateway/CaFileCheck.h"

namespace nimbo_signer {
namespace {

constexpr std::size_t kMaxHostLength = 253;
constexpr std::size_t kMaxLabelLength = 63;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool isLabelCharacter(char c) { return isDigit(c) || isLetter(c) || c == '-' || c == '_'; }

// What the credential scope ("key/date/region/service/...", in a header
// whose parts are split at "," and " ") can carry.
bool isScopeCharacter(char c) {
  return isDigit(c) || isLetter(c) || c == '-' || c == '_' || c == '.' || c == '~';
}

bool isPort(std::string_view text) {
  // Five digits at most keep the value at or below 99999, so the sum below cannot overflow a long.
  // Leading zeros pass: "00080" counts as 80.
  if (text.empty() || text.size() > 5) return false;
  long value = 0;
  for (char c : text) {
    if (!isDigit(c)) return false;
    value = value * 10 + (c - '0');
  }
  return value >= 1 && value <= 65535;
}

// A DNS name (a dotted IPv4 address is one too): labels of 1 to 63
// characters joined by ".", 253 in all.
bool isHostName(std::string_view name) {
  if (name.empty() || name.size() > kMaxHostLength) return false;
  std::size_t label = 0;
  for (char c : name) {
    if (c == '.') {
      // An empty label is refused, whether it comes from a leading dot or from two in a row, as in
      // "a..b".
      if (label == 0) return false;
      label = 0;
    } else if (isLabelCharacter(c)) {
      if (++label > kMaxLabelLength) return false;
    } else {
      return false;
    }
  }
  // Zero here means the name ended in a dot, which is refused too.
  return label != 0;
}

// An IPv6 address in brackets: hex digits, ":" and "." (an embedded IPv4).
bool isBracketedAddress(std::string_view text) {
  // Four characters is the shortest form, "[::]".
  if (text.size() < 4 || text.front() != '[' || text.back() != ']') return false;
  bool colon = false;
  for (char c : text.substr(1, text.size() - 2)) {
    if (!isHex(c) && c != ':' && c != '.') return false;
    colon = colon || c == ':';
  }
  // Without a colon, hex digits alone such as "[abcd]" would pass.
  return colon;
}

// A host name or an IPv6 address in brackets, then optionally ":" port.
bool isAuthority(std::string_view authority) {
  std::string_view host = authority;
  std::string_view port;
  bool hasPort = false;
  const std::size_t lastColon = authority.rfind(':');
  const std::size_t closing = authority.rfind(']');
  // A colon starts a port only when it comes after any "]". "[::1]:8443" splits into "[::1]" and
  // "8443", while in "[::1]" the last colon, at 2, lies before the bracket, at 4, and there is no
  // port. A bare "::1" splits into ":" and "1" and then fails as a host name.
  if (lastColon != std::string_view::npos &&
      (closing == std::string_view::npos || lastColon > closing)) {
    host = authority.substr(0, lastColon);
    port = authority.substr(lastColon + 1);
    hasPort = true;
  }
  // "host:" has a port that is empty, so it is refused here rather than read as no port.
  if (hasPort && !isPort(port)) return false;
  if (!host.empty() && host.front() == '[') return isBracketedAddress(host);
  return isHostName(host);
}

// An empty value passes; whether it may be missing is settled by the caller.
std::optional<SettingsRefusal> scopeValueRefusal(GatewayField field, const std::string& value) {
  if (value.size() > kMaxScopeValueLength) {
    return SettingsRefusal{field, "is longer than " + std::to_string(kMaxScopeValueLength) +
                                      " characters"};
  }
  for (char c : value) {
    if (!isScopeCharacter(c)) {
      return SettingsRefusal{field,
                             "may hold only ASCII letters, digits, \"-\", \"_\", \".\" and \"~\""};
    }
  }
  return std::nullopt;
}

}  // namespace

const char* fieldName(GatewayField field) {
  switch (field) {
    case GatewayField::BaseUrl: return "baseUrl";
    case GatewayField::Region: return "region";
    case GatewayField::ServiceName: return "serviceName";
    case GatewayField::AccessKeyId: return "accessKeyId";
    case GatewayField::SecretAccessKey: return "secretAccessKey";
    case GatewayField::CaFile: return "caFile";
  }
  return "";
}

bool isGatewayBaseUrl(const std::string& url) {
  for (std::string_view scheme : {"http://", "https://"}) {
    if (url.compare(0, scheme.size(), scheme) == 0) {
      return isAuthority(std::string_view(url).substr(scheme.size()));
    }
  }
  return false;
}

bool hasControlCharacter(std::string_view text) {
  for (char c : text) {
    // Where char is signed, bytes of 0x80 and above would be negative and count as below 0x20,
    // refusing UTF-8 paths; the cast prevents that.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return true;
  }
  return false;
}

std::optional<SettingsRefusal> checkGatewaySettings(const GatewaySettings& settings,
                                                    SettingsScope scope) {
  // Views into `settings`, so the secret is not copied for the check. The order of the rows
  // decides which field is named when several are at fault.
  const struct {
    GatewayField field;
    std::string_view value;
  } values[] = {
      {GatewayField::BaseUrl, settings.baseUrl},
      {GatewayField::Region, settings.region},
      {GatewayField::ServiceName, settings.serviceName},
      {GatewayField::AccessKeyId, settings.accessKeyId},
      {GatewayField::SecretAccessKey, settings.secretAccessKey},
      {GatewayField::CaFile, settings.caFile},
  };
  for (const auto& value : values) {
    if (hasControlCharacter(value.value)) {
      return SettingsRefusal{value.field, "holds a control character"};
    }
  }
  // Only a whole set must be complete; in any other scope an empty value is not an error.
  if (scope == SettingsScope::Whole) {
    for (const auto& value : values) {
      const bool required = value.field == GatewayField::BaseUrl ||
                            value.field == GatewayField::AccessKeyId ||
                            value.field == GatewayField::SecretAccessKey;
      if (required && value.value.empty()) return SettingsRefusal{value.field, "is not given"};
    }
  }
  if (!settings.baseUrl.empty() && !isGatewayBaseUrl(settings.baseUrl)) {
    return SettingsRefusal{GatewayField::BaseUrl,
                           "is not \"http://\" or \"https://\" and a host (and port) alone"};
  }
  for (const auto& [field, value] :
       {std::pair<GatewayField, const std::string*>{GatewayField::AccessKeyId, &settings.accessKeyId},
        {GatewayField::Region, &settings.region},
        {GatewayField::ServiceName, &settings.serviceName}}) {
    if (auto refusal = scopeValueRefusal(field, *value)) return refusal;
  }
  // Last, because it opens and parses a file, which is wasted work if a text test has already
  // failed.
  if (!settings.caFile.empty()) {
    if (auto reason = caFileRefusal(settings.caFile)) {
      return SettingsRefusal{GatewayField::CaFile, std::move(*reason)};
    }
  }
  return std::nullopt;
}

void dropTrailingSlash(std::string& baseUrl) {
  if (!baseUrl.empty() && baseUrl.back() == '/') baseUrl.pop_back();
}

bool isUsableHostSettings(const GatewaySettings& settings) {
  return !checkGatewaySettings(settings, SettingsScope::Whole).has_value();
}

}  // namespace nimbo_signer
