#include "gateway/GatewaySettingsSource.h"

#include <json/json.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "gateway/FileText.h"
#include "gateway/GatewaySettingsCheck.h"

namespace nimbo_signer {

const char kDefaultRegion[] = "cn-north-1";

namespace {

// A field missing from this list would be reported as an unknown member in a settings file, and
// its variable would not be read.
const GatewayField kFields[] = {GatewayField::BaseUrl,     GatewayField::Region,
                                GatewayField::ServiceName, GatewayField::AccessKeyId,
                                GatewayField::SecretAccessKey, GatewayField::CaFile};

const char* variableOf(GatewayField field) {
  switch (field) {
    case GatewayField::BaseUrl: return "VELVO_GATEWAY_URL";
    case GatewayField::Region: return "VELVO_GATEWAY_REGION";
    case GatewayField::ServiceName: return "VELVO_GATEWAY_SERVICE";
    case GatewayField::AccessKeyId: return "VELVO_ACCESS_KEY_ID";
    case GatewayField::SecretAccessKey: return "VELVO_SECRET_ACCESS_KEY";
    case GatewayField::CaFile: return "VELVO_CA_FILE";
  }
  return "";
}

// The view points into `settings`, so it must not outlive that object or a change to the field.
// Empty means unset.
std::string_view valueOf(const GatewaySettings& settings, GatewayField field) {
  switch (field) {
    case GatewayField::BaseUrl: return settings.baseUrl;
    case GatewayField::Region: return settings.region;
    case GatewayField::ServiceName: return settings.serviceName;
    case GatewayField::AccessKeyId: return settings.accessKeyId;
    case GatewayField::SecretAccessKey: return settings.secretAccessKey;
    case GatewayField::CaFile: return settings.caFile;
  }
  return {};
}

// Copies the characters, so the caller may wipe its own text afterwards, as environmentValues
// does.
void assign(GatewaySettings& settings, GatewayField field, std::string_view value) {
  switch (field) {
    case GatewayField::BaseUrl: settings.baseUrl = value; break;
    case GatewayField::Region: settings.region = value; break;
    case GatewayField::ServiceName: settings.serviceName = value; break;
    case GatewayField::AccessKeyId: settings.accessKeyId = value; break;
    case GatewayField::SecretAccessKey: settings.secretAccessKey = value; break;
    case GatewayField::CaFile: settings.caFile = value; break;
  }
}

// A reference needs an object on every path, so CaFile leaves the switch and shares the final
// return.
GatewaySource& sourceOf(GatewaySettingSources& sources, GatewayField field) {
  switch (field) {
    case GatewayField::BaseUrl: return sources.baseUrl;
    case GatewayField::Region: return sources.region;
    case GatewayField::ServiceName: return sources.serviceName;
    case GatewayField::AccessKeyId: return sources.accessKeyId;
    case GatewayField::SecretAccessKey: return sources.secretAccessKey;
    case GatewayField::CaFile: break;
  }
  return sources.caFile;
}

// Overwrites the bytes of a std::string that held part of a secret.
void wipe(std::string& text) { wipeBytes(text.data(), text.size()); }

// Overwrites every text the tree holds, the members' names included, before
// the tree is freed: a settings file's tree holds its secret.
void wipeTree(Json::Value& value) {
  if (value.isString()) {
    const char* begin = nullptr;
    const char* end = nullptr;
    // getString yields pointers into the tree's own storage, so this overwrites the text in place
    // and not a copy of it.
    if (value.getString(&begin, &end)) wipeBytes(const_cast<char*>(begin), end - begin);
    return;
  }
  // Numbers, booleans and null hold no text, so only containers are walked further.
  if (!value.isObject() && !value.isArray()) return;
  for (auto member = value.begin(); member != value.end(); ++member) {
    if (value.isObject()) {
      const char* end = nullptr;
      const char* name = member.memberName(&end);
      // Names are not compared again: the tree is only freed after this.
      if (name != nullptr && end != nullptr) wipeBytes(const_cast<char*>(name), end - name);
    }
    // The recursion goes no deeper than the nesting the parser accepted when it built the tree.
    wipeTree(*member);
  }
}

// Holds a parsed tree and wipes it when it goes.
struct WipedTree {
  WipedTree() = default;
  WipedTree(const WipedTree&) = delete;
  WipedTree& operator=(const WipedTree&) = delete;
  ~WipedTree() { wipeTree(root); }
  Json::Value root;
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
  // The longest known name, "secretAccessKey", has 15 characters, so a slip such as
  // "secretAccesKey" (14) is quoted, while a 40-character name is reported by its length only.
  const bool shown = name.size() <= 20 && !hasControlCharacter(name);
  return shown ? "unknown member \"" + name + "\""
               : "unknown member of " + std::to_string(name.size()) + " characters";
}

// The view is valid only while the tree lives. Its length comes from the two pointers, so a NUL
// inside the text is kept and the control character check can see it.
std::string_view textOf(const Json::Value& value) {
  const char* begin = nullptr;
  const char* end = nullptr;
  if (!value.getString(&begin, &end)) return {};
  return {begin, static_cast<std::size_t>(end - begin)};
}

SettingsFileContent parseObject(const Json::Value& root) {
  SettingsFileContent content;
  if (!root.isObject()) {
    content.error = "not a JSON object";
    return content;
  }
  // Every member is checked before any value is taken, so that a file that
  // gives nothing holds no copy of its secret here.
  std::vector<std::string> names = root.getMemberNames();
  for (const std::string& name : names) {
    bool known = false;
    for (GatewayField field : kFields) known = known || name == fieldName(field);
    if (!known) {
      content.error = unknownMember(name);
      break;
    }
    if (!root[name].isString()) {
      content.error = "member \"" + name + "\" is not text";
      break;
    }
  }
  for (std::string& name : names) wipe(name);
  if (!content.error.empty()) return content;
  for (GatewayField field : kFields) {
    const char* name = fieldName(field);
    const Json::Value* value = root.find(name, name + std::char_traits<char>::length(name));
    if (value != nullptr) assign(content.values, field, textOf(*value));
  }
  dropTrailingSlash(content.values.baseUrl);
  if (auto refusal = checkGatewaySettings(content.values, SettingsScope::Part)) {
    content.values = GatewaySettings();
    content.error =
        std::string("member \"") + fieldName(refusal->field) + "\": " + refusal->reason;
  }
  return content;
}

// The set of the VELVO_* variables alone, the settings file's path aside.
GatewaySettings environmentValues(const EnvironmentLookup& environment) {
  GatewaySettings values;
  for (GatewayField field : kFields) {
    std::string value = environment(variableOf(field));
    assign(values, field, value);
    wipe(value);
  }
  dropTrailingSlash(values.baseUrl);
  return values;
}

// settingsFromSources once the variables are known to be usable.
GatewaySettingsInEffect combine(const GatewaySettings& fromEnvironment,
                                std::string_view fileText) {
  GatewaySettingsInEffect effect;
  SettingsFileContent file;
  // Empty text means there is no file, so parsing is skipped and no "not JSON" error arises.
  if (!fileText.empty()) file = parseSettingsFile(fileText);
  effect.settingsFileError = file.error;
  for (GatewayField field : kFields) {
    const std::string_view fromVariable = valueOf(fromEnvironment, field);
    const std::string_view fromFile = valueOf(file.values, field);
    GatewaySource& source = sourceOf(effect.sources, field);
    // The choice is made per field, so the key id may come from a variable and the secret from the
    // file. A field neither gives stays empty, and no whole set is demanded here.
    if (!fromVariable.empty()) {
      assign(effect.settings, field, fromVariable);
      source = GatewaySource::Environment;
    } else if (!fromFile.empty()) {
      assign(effect.settings, field, fromFile);
      source = GatewaySource::File;
    }
  }
  return effect;
}

// Must follow the merge, so that it replaces only a region no source gave. Refused results get it
// as well.
void defaultRegion(GatewaySettingsInEffect& effect) {
  if (!effect.settings.region.empty()) return;
  effect.settings.region = kDefaultRegion;
  effect.sources.region = GatewaySource::Default;
}

// Where the first NUL byte stands, as the parser names a place: JsonCpp
// takes a NUL for the end of its input, so "{...}\0anything" would parse as
// the object alone. Empty when there is none.
std::string whereNulStands(std::string_view text) {
  const std::size_t at = text.find('\0');
  if (at == std::string_view::npos) return {};
  int line = 1;
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i < at; ++i) {
    if (text[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  }
  return " (line " + std::to_string(line) + ", column " + std::to_string(at - lineStart + 1) +
         ": a NUL character)";
}

}  // namespace

SettingsFileContent parseSettingsFile(std::string_view text) {
  SettingsFileContent failed;
  // One JSON document and nothing after it: a NUL would end the parse early.
  const std::string nul = whereNulStands(text);
  if (!nul.empty()) {
    failed.error = "not JSON" + nul;
    return failed;
  }
  try {
    Json::CharReaderBuilder builder;
    builder["failIfExtra"] = true;
    builder["rejectDupKeys"] = true;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    WipedTree tree;
    std::string report;
    const bool parsed = reader->parse(text.data(), text.data() + text.size(), &tree.root, &report);
    const std::string where = parsed ? std::string() : whereParsingFailed(report);
    wipe(report);
    if (!parsed) {
      failed.error = "not JSON" + where;
      return failed;
    }
    return parseObject(tree.root);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    // JsonCpp throws on pathological nesting.
    failed.error = "not JSON (nested too deeply)";
    return failed;
  }
}

GatewaySettingsInEffect settingsFromSources(const EnvironmentLookup& environment,
                                            std::string_view fileText) {
  const GatewaySettings fromEnvironment = environmentValues(environment);
  if (auto refusal = checkGatewaySettings(fromEnvironment, SettingsScope::Part)) {
    GatewaySettingsInEffect refused;
    refused.environmentError =
        std::string(variableOf(refusal->field)) + ": " + refusal->reason;
    defaultRegion(refused);
    return refused;
  }
  GatewaySettingsInEffect effect = combine(fromEnvironment, fileText);
  defaultRegion(effect);
  return effect;
}

GatewaySettingsInEffect loadGatewaySettings(const EnvironmentLookup& environment) {
  const std::string path = environment("VELVO_GATEWAY_CONFIG");
  if (hasControlCharacter(path)) {
    GatewaySettingsInEffect refused;
    refused.environmentError = "VELVO_GATEWAY_CONFIG: holds a control character";
    defaultRegion(refused);
    return refused;
  }
  FileText file;
  if (!path.empty()) file = readFileText(path, kSettingsFileLimit);
  GatewaySettingsInEffect effect = settingsFromSources(environment, file.text);
  // Returns before settingsFile is set, so a refused environment names no file even though one was
  // read.
  if (!effect.environmentError.empty()) return effect;
  effect.settingsFile = path;
  // A failed read has its own reason, which replaces whatever the parsing step left.
  if (!file.error.empty()) effect.settingsFileError = file.error;
  return effect;
}

namespace {

// configureGatewaySettingsFromFile but for recording its refusal.
std::optional<std::string> fileSettingsRefusal(const std::string& path) {
  if (path.empty()) return std::string("no file named");
  if (hasControlCharacter(path)) return std::string("the path holds a control character");
  const FileText file = readFileText(path, kSettingsFileLimit);
  if (!file.error.empty()) return file.error;
  SettingsFileContent content = parseSettingsFile(file.text);
  if (!content.error.empty()) return content.error;
  std::string missing;
  for (GatewayField field :
       {GatewayField::BaseUrl, GatewayField::AccessKeyId, GatewayField::SecretAccessKey}) {
    if (!valueOf(content.values, field).empty()) continue;
    missing += (missing.empty() ? "" : ", ") + std::string(fieldName(field));
  }
  if (!missing.empty()) return "it gives no " + missing;
  if (auto refusal = replaceGatewaySettings(content.values, path)) {
    return std::string("member \"") + fieldName(refusal->field) + "\": " + refusal->reason;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> configureGatewaySettingsFromFile(const std::string& path) {
  std::optional<std::string> refusal = fileSettingsRefusal(path);
  if (refusal) recordHostSettingsRefusal(*refusal);
  return refusal;
}

}  // namespace nimbo_signer
