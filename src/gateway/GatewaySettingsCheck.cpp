#include "gateway/GatewaySettingsCheck.h"

namespace nimbo_signer {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool isNameCharacter(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '.' ||
         c == '_';
}

bool isPort(const std::string& text) {
  if (text.empty() || text.size() > 5) return false;
  long value = 0;
  for (char c : text) {
    if (!isDigit(c)) return false;
    value = value * 10 + (c - '0');
  }
  return value >= 1 && value <= 65535;
}

// A host name, or an IPv6 address in brackets, then optionally ":" port.
bool isAuthority(const std::string& authority) {
  std::string::size_type hostEnd = 0;
  if (!authority.empty() && authority[0] == '[') {
    hostEnd = authority.find(']');
    if (hostEnd == std::string::npos || hostEnd < 3) return false;
    for (std::string::size_type i = 1; i < hostEnd; ++i) {
      const char c = authority[i];
      if (!isHex(c) && c != ':' && c != '.') return false;
    }
    ++hostEnd;
  } else {
    while (hostEnd < authority.size() && isNameCharacter(authority[hostEnd])) ++hostEnd;
    if (hostEnd == 0) return false;
  }
  if (hostEnd == authority.size()) return true;
  return authority[hostEnd] == ':' && isPort(authority.substr(hostEnd + 1));
}

}  // namespace

bool isGatewayBaseUrl(const std::string& url) {
  for (const char* scheme : {"http://", "https://"}) {
    const std::string prefix = scheme;
    if (url.compare(0, prefix.size(), prefix) == 0) return isAuthority(url.substr(prefix.size()));
  }
  return false;
}

bool hasControlCharacter(const std::string& text) {
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return true;
  }
  return false;
}

bool isUsableHostSettings(const GatewaySettings& settings) {
  if (settings.accessKeyId.empty() || settings.secretAccessKey.empty()) return false;
  if (!isGatewayBaseUrl(settings.baseUrl)) return false;
  for (const std::string* value : {&settings.baseUrl, &settings.region, &settings.serviceName,
                                   &settings.accessKeyId, &settings.secretAccessKey}) {
    if (hasControlCharacter(*value)) return false;
  }
  return true;
}

}  // namespace nimbo_signer
