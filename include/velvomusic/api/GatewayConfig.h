#pragma once

#include <string>

// Gateway settings a host hands to VelvoMusicWrapper::configureGateway: where
// the gateway is, the key pair every call is signed with and the CA file its
// TLS peer is checked against. They win over the VELVO_* variables and the
// settings file.
struct GatewayConfig {
  std::string baseUrl;          // "http://" or "https://" and a host (and port), nothing after it
  std::string region;           // region of the credential scope; empty: the default region
  std::string serviceName;      // service of the credential scope
  std::string accessKeyId;      // the key named in each request; required
  std::string secretAccessKey;  // only ever used to derive the signing key; required
  std::string caFile;           // PEM bundle trusted instead of the system's; empty: the system's
};
