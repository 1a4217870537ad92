#pragma once

#include <cstdint>
#include <string>

// Where a gateway setting in effect came from.
enum class GatewaySource : std::uint8_t {
  Unset = 0,        // no source gave it: the value is empty
  Default = 1,      // the library's default (the region only)
  Environment = 2,  // its VELVO_* variable
  File = 3,         // the settings file named by VELVO_GATEWAY_CONFIG
  Host = 4,         // VelvoMusicWrapper::configureGateway
};

// The gateway settings in effect in this process, as a host may show them.
// The secret access key is never part of it: only whether one is set.
struct GatewayInfo {
  std::string baseUrl;      // scheme and host of the gateway, no trailing "/"
  std::string region;       // region of the credential scope
  std::string serviceName;  // service of the credential scope
  std::string accessKeyId;  // the key named in each request
  bool secretSet = false;   // whether a secret access key is configured

  // Where each value above came from.
  GatewaySource baseUrlSource = GatewaySource::Unset;
  GatewaySource regionSource = GatewaySource::Unset;
  GatewaySource serviceNameSource = GatewaySource::Unset;
  GatewaySource accessKeyIdSource = GatewaySource::Unset;
  GatewaySource secretSource = GatewaySource::Unset;
  // The settings file named by VELVO_GATEWAY_CONFIG (empty: none), and why
  // it cannot be used (empty when it can): missing, unreadable, not JSON, not
  // an object, an unknown member or a member that is not text. A file that
  // cannot be used gives no value at all.
  std::string settingsFile;
  std::string settingsFileError;
};
