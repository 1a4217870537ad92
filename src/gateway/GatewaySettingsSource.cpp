#include "gateway/GatewaySettingsSource.h"

#include <json/json.h>
#include <openssl/crypto.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>

#include "gateway/GatewaySettingsCheck.h"

namespace nimbo_signer {

const char kDefaultRegion[] = "cn-north-1";

namespace {

struct Member {
  const char* name;
  std::string GatewaySettings::*field;
};

const Member kMembers[] = {
    {"baseUrl", &GatewaySettings::baseUrl},
    {"region", &GatewaySettings::region},
    {"serviceName", &GatewaySettings::serviceName},
    {"accessKeyId", &GatewaySettings::accessKeyId},
    {"secretAccessKey", &GatewaySettings::secretAccessKey},
};

// "line L, column C" from JsonCpp's "* Line L, Column C\n  ..." report;
// the rest of the report may quote the text, which may hold the secret.
std::string whereParsingFailed(const std::string& report) {
  int line = 0;
  int column = 0;
  if (std::sscanf(report.c_str(), "* Line %d, Column %d", &line, &column) != 2) return {};
  return " (line " + std::to_string(line) + ", column " + std::to_string(column) + ")";
}

// An unknown member, named when its name is short enough to be a
// misspelt member: a long one may be a secret written in the wrong place.
std::string unknownMember(const std::string& name) {
  const bool shown = name.size() <= 20 && !hasControlCharacter(name);
  return shown ? "unknown member \"" + name + "\""
               : "unknown member of " + std::to_string(name.size()) + " characters";
}

SettingsFileContent parseObject(const Json::Value& root) {
  SettingsFileContent content;
  if (!root.isObject()) {
    content.error = "not a JSON object";
    return content;
  }
  // Every member is checked before any value is taken, so that a file that
  // gives nothing holds no copy of its secret here.
  for (const std::string& name : root.getMemberNames()) {
    bool known = false;
    for (const Member& member : kMembers) known = known || name == member.name;
    if (!known) {
      content.error = unknownMember(name);
      return content;
    }
    if (!root[name].isString()) {
      content.error = "member \"" + name + "\" is not text";
      return content;
    }
  }
  for (const Member& member : kMembers) {
    const Json::Value* value =
        root.find(member.name, member.name + std::char_traits<char>::length(member.name));
    if (value != nullptr) content.values.*(member.field) = value->asString();
  }
  return content;
}

std::string pick(const EnvironmentLookup& environment, const char* variable,
                 const std::string& fileValue, GatewaySource& source) {
  std::string value = environment(variable);
  if (!value.empty()) {
    source = GatewaySource::Environment;
    return value;
  }
  if (!fileValue.empty()) source = GatewaySource::File;
  return fileValue;
}

// The text of the file at `path`, or why there is none.
std::string readSettingsFile(const std::string& path, std::string& error) {
  std::error_code status;
  const std::filesystem::path file = std::filesystem::u8path(path);
  const std::filesystem::file_status kind = std::filesystem::status(file, status);
  if (kind.type() == std::filesystem::file_type::not_found) {
    error = "no such file";
    return {};
  }
  if (kind.type() == std::filesystem::file_type::directory) {
    error = "a directory, not a file";
    return {};
  }
  std::string text;
  try {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      error = "cannot be opened";
      return {};
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) error = "cannot be read";
  } catch (...) {
    // The standard library throws on some read errors even without an
    // exception mask.
    error = "cannot be read";
  }
  if (error.empty() && text.empty()) error = "empty";
  if (!error.empty()) {
    OPENSSL_cleanse(text.data(), text.size());
    text.clear();
  }
  return text;
}

}  // namespace

SettingsFileContent parseSettingsFile(const std::string& text) {
  SettingsFileContent failed;
  try {
    Json::CharReaderBuilder builder;
    builder["failIfExtra"] = true;
    builder["rejectDupKeys"] = true;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string report;
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &report)) {
      failed.error = "not JSON" + whereParsingFailed(report);
      return failed;
    }
    return parseObject(root);
  } catch (...) {
    // JsonCpp throws on pathological nesting.
    failed.error = "not JSON (nested too deeply)";
    return failed;
  }
}

GatewaySettingsInEffect settingsFromSources(const EnvironmentLookup& environment,
                                            const std::string& fileText) {
  GatewaySettingsInEffect effect;
  SettingsFileContent file;
  if (!fileText.empty()) file = parseSettingsFile(fileText);
  effect.settingsFileError = file.error;
  GatewaySettings& settings = effect.settings;
  GatewaySettingSources& sources = effect.sources;
  settings.baseUrl = pick(environment, "VELVO_GATEWAY_URL", file.values.baseUrl, sources.baseUrl);
  settings.region = pick(environment, "VELVO_GATEWAY_REGION", file.values.region, sources.region);
  settings.serviceName =
      pick(environment, "VELVO_GATEWAY_SERVICE", file.values.serviceName, sources.serviceName);
  settings.accessKeyId =
      pick(environment, "VELVO_ACCESS_KEY_ID", file.values.accessKeyId, sources.accessKeyId);
  settings.secretAccessKey = pick(environment, "VELVO_SECRET_ACCESS_KEY",
                                  file.values.secretAccessKey, sources.secretAccessKey);
  if (settings.region.empty()) {
    settings.region = kDefaultRegion;
    sources.region = GatewaySource::Default;
  }
  while (!settings.baseUrl.empty() && settings.baseUrl.back() == '/') settings.baseUrl.pop_back();
  if (settings.baseUrl.empty()) sources.baseUrl = GatewaySource::Unset;
  return effect;
}

GatewaySettingsInEffect loadGatewaySettings(const EnvironmentLookup& environment) {
  const std::string path = environment("VELVO_GATEWAY_CONFIG");
  std::string error;
  std::string text = path.empty() ? std::string() : readSettingsFile(path, error);
  GatewaySettingsInEffect effect = settingsFromSources(environment, text);
  // The file may hold the secret; do not leave a copy in freed memory.
  OPENSSL_cleanse(text.data(), text.size());
  effect.settingsFile = path;
  if (!error.empty()) effect.settingsFileError = error;
  return effect;
}

}  // namespace nimbo_signer
