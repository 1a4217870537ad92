#pragma once

#include <cstdint>
#include <string>

// Where a gateway setting in effect came from.
enum class GatewaySource : std::uint8_t {
  Unset = 0,        // no source gave it: the value is empty
  Default = 1,      // the library's default (the region only)
  Environment = 2,  // its VELVO_* variable
  File = 3,         // the settings file named by VELVO_GATEWAY_CONFIG
  Host = 4,         // VelvoMusicWrapper::configureGateway or configureGatewayFromFile
};

// The gateway settings in effect in this process, as a host may show them.
// The secret access key is never part of it: only whether one is set. No
// text here holds a control character.
struct GatewayInfo {
  std::string baseUrl;      // scheme and host of the gateway, no trailing "/"
  std::string region;       // region of the credential scope
  std::string serviceName;  // service of the credential scope
  std::string accessKeyId;  // the key named in each request
  bool secretSet = false;   // whether a secret access key is configured
  std::string caFile;       // the CA file trusted instead of the system's; empty: the system's

  // Where each value above came from.
  GatewaySource baseUrlSource = GatewaySource::Unset;
  GatewaySource regionSource = GatewaySource::Unset;
  GatewaySource serviceNameSource = GatewaySource::Unset;
  GatewaySource accessKeyIdSource = GatewaySource::Unset;
  GatewaySource secretSource = GatewaySource::Unset;
  GatewaySource caFileSource = GatewaySource::Unset;

  // The settings file named by VELVO_GATEWAY_CONFIG (empty: none), and why
  // it cannot be used (empty when it can): missing, not a regular file,
  // larger than 64 KiB, unreadable, not JSON, not an object, an unknown
  // member, a member that is not text, or a value the library refuses
  // ("member \"region\": holds a control character"). A file that cannot
  // be used gives no value at all.
  std::string settingsFile;
  std::string settingsFileError;
  // Why the VELVO_* variables are refused, naming the variable
  // ("VELVO_ACCESS_KEY_ID: holds a control character"); empty when they
  // are not. A refused variable makes the library take no value from the
  // variables nor from the settings file: until the host gives settings,
  // nothing is sent and every call answers codes::kNotSent.
  std::string environmentError;
  // The file the host's settings came from (configureGatewayFromFile);
  // empty when the host gave them with configureGateway, or gave none.
  std::string hostSettingsFile;
};
