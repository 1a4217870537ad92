#include "gateway/GatewaySettings.h"

#include <json/json.h>
#include <openssl/crypto.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

#include "gateway/GatewaySettingsSource.h"

namespace nimbo_signer {
namespace {

const char kDefaultRegion[] = "cn-north-1";

// The parsed settings file, or a null value when `text` is not valid JSON.
Json::Value parseSettingsFile(const std::string& text) {
  if (text.empty()) return Json::Value();
  try {
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) {
      return Json::Value();
    }
    return root;
  } catch (...) {
    // JsonCpp throws on pathological nesting; such a file gives nothing.
    return Json::Value();
  }
}

std::string pick(const EnvironmentLookup& environment, const char* variable,
                 const Json::Value& file, const char* member) {
  std::string value = environment(variable);
  if (!value.empty()) return value;
  if (!file.isObject()) return {};
  const Json::Value* found = file.find(member, member + std::char_traits<char>::length(member));
  if (found == nullptr || !found->isString()) return {};
  return found->asString();
}

std::string processEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

GatewaySettings settingsFromSources(const EnvironmentLookup& environment,
                                    const std::string& fileText) {
  const Json::Value file = parseSettingsFile(fileText);
  GatewaySettings settings;
  settings.baseUrl = pick(environment, "VELVO_GATEWAY_URL", file, "baseUrl");
  settings.region = pick(environment, "VELVO_GATEWAY_REGION", file, "region");
  settings.serviceName = pick(environment, "VELVO_GATEWAY_SERVICE", file, "serviceName");
  settings.accessKeyId = pick(environment, "VELVO_ACCESS_KEY_ID", file, "accessKeyId");
  settings.secretAccessKey = pick(environment, "VELVO_SECRET_ACCESS_KEY", file, "secretAccessKey");
  if (settings.region.empty()) settings.region = kDefaultRegion;
  while (!settings.baseUrl.empty() && settings.baseUrl.back() == '/') settings.baseUrl.pop_back();
  return settings;
}

GatewaySettings loadGatewaySettings(const EnvironmentLookup& environment) {
  std::string text;
  const std::string path = environment("VELVO_GATEWAY_CONFIG");
  if (!path.empty()) {
    try {
      std::ifstream in(path, std::ios::binary);
      if (in) {
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) text.clear();
      }
    } catch (...) {
      // The standard library throws on a read error (a directory, say)
      // even without an exception mask; such a file gives nothing.
      OPENSSL_cleanse(text.data(), text.size());
      text.clear();
    }
  }
  GatewaySettings settings = settingsFromSources(environment, text);
  // The file may hold the secret; do not leave a copy in freed memory.
  OPENSSL_cleanse(text.data(), text.size());
  return settings;
}

const GatewaySettings& gatewaySettings() {
  static const GatewaySettings settings = loadGatewaySettings(processEnvironment);
  return settings;
}

}  // namespace nimbo_signer
