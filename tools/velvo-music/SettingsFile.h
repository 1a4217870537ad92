#pragma once

#include <string>

#include <velvomusic/api/GatewayConfig.h>

namespace velvo_cli {

// The gateway settings of a --config file: a JSON object whose members
// "baseUrl", "region", "serviceName", "accessKeyId" and "secretAccessKey"
// are text, as the library reads the file named by VELVO_GATEWAY_CONFIG
// (trailing "/" of the base URL removed).
// `error` says why the file gives nothing (missing, unreadable, not JSON,
// an unknown member, a member that is not text); it never quotes a value.
struct SettingsFile {
  GatewayConfig config;
  std::string error;

  SettingsFile() = default;
  SettingsFile(const SettingsFile&) = delete;
  SettingsFile& operator=(const SettingsFile&) = delete;
  // Wipes the copy of the secret.
  ~SettingsFile();
};

// Reads the settings file at `path` into `file`.
void readSettingsFile(const std::string& path, SettingsFile& file);

// Hands the settings of `file` to the library (configureGateway); false,
// with the reason in file.error, when the library refuses them.
bool configureFromSettingsFile(SettingsFile& file);

}  // namespace velvo_cli
