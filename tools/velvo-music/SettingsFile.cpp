#include "SettingsFile.h"

#include <json/json.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>

#include <velvomusic/api/VelvoMusicWrapper.h>

namespace velvo_cli {
namespace {

struct Member {
  const char* name;
  std::string GatewayConfig::*field;
};

const Member kMembers[] = {
    {"baseUrl", &GatewayConfig::baseUrl},
    {"region", &GatewayConfig::region},
    {"serviceName", &GatewayConfig::serviceName},
    {"accessKeyId", &GatewayConfig::accessKeyId},
    {"secretAccessKey", &GatewayConfig::secretAccessKey},
};

// Overwrites the bytes of `text` before it is freed.
void wipe(std::string& text) {
  volatile char* bytes = text.data();
  for (std::size_t i = 0; i < text.size(); ++i) bytes[i] = 0;
}

// The whole file, or empty text with `error` set.
std::string fileText(const std::string& path, std::string& error) {
  std::error_code status;
  const std::filesystem::path file = std::filesystem::u8path(path);
  const auto type = std::filesystem::status(file, status).type();
  if (type == std::filesystem::file_type::not_found) {
    error = "no such file";
    return {};
  }
  if (type == std::filesystem::file_type::directory) {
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
    error = "cannot be read";
  }
  if (error.empty() && text.empty()) error = "empty";
  if (!error.empty()) wipe(text);
  return text;
}

// Whether `text` holds a byte below 0x20 or DEL, which a terminal may take
// for a command.
bool hasControlCharacter(const std::string& text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return true;
  }
  return false;
}

// Checks every member before taking any value, as the library does.
void takeMembers(const Json::Value& root, SettingsFile& file) {
  if (!root.isObject()) {
    file.error = "not a JSON object";
    return;
  }
  for (const std::string& name : root.getMemberNames()) {
    bool known = false;
    for (const Member& member : kMembers) known = known || name == member.name;
    if (!known) {
      // A long name may be a secret written in the wrong place; a control
      // character would reach the terminal.
      const bool shown = name.size() <= 20 && !hasControlCharacter(name);
      file.error = shown ? "unknown member \"" + name + "\""
                         : "unknown member of " + std::to_string(name.size()) + " characters";
      return;
    }
    if (!root[name].isString()) {
      file.error = "member \"" + name + "\" is not text";
      return;
    }
  }
  for (const Member& member : kMembers) {
    if (root.isMember(member.name)) file.config.*(member.field) = root[member.name].asString();
  }
  // As the library reads a settings file: trailing "/" of the base URL go.
  std::string& baseUrl = file.config.baseUrl;
  while (!baseUrl.empty() && baseUrl.back() == '/') baseUrl.pop_back();
}

}  // namespace

SettingsFile::~SettingsFile() { wipe(config.secretAccessKey); }

void readSettingsFile(const std::string& path, SettingsFile& file) {
  std::string text = fileText(path, file.error);
  if (!file.error.empty()) return;
  try {
    Json::CharReaderBuilder builder;
    builder["failIfExtra"] = true;
    builder["rejectDupKeys"] = true;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string report;  // may quote the text: not shown
    if (reader->parse(text.data(), text.data() + text.size(), &root, &report)) {
      takeMembers(root, file);
    } else {
      int line = 0;
      int column = 0;
      file.error = "not JSON";
      if (std::sscanf(report.c_str(), "* Line %d, Column %d", &line, &column) == 2) {
        file.error += " (line " + std::to_string(line) + ", column " + std::to_string(column) + ")";
      }
    }
  } catch (...) {
    file.error = "not JSON";
  }
  wipe(text);
}

bool configureFromSettingsFile(SettingsFile& file) {
  if (VelvoMusicWrapper::configureGateway(file.config)) return true;
  std::string missing;
  for (const Member& member : {kMembers[0], kMembers[3], kMembers[4]}) {
    if (!(file.config.*(member.field)).empty()) continue;
    missing += (missing.empty() ? "" : ", ") + std::string(member.name);
  }
  file.error = missing.empty()
                   ? "the library refuses it: baseUrl must be http:// or https:// and a host "
                     "alone, and no value may hold a control character"
                   : "it gives no " + missing;
  return false;
}

}  // namespace velvo_cli
