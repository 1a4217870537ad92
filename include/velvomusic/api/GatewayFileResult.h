#pragma once

#include <string>

// The outcome of VelvoMusicWrapper::configureGatewayFromFile.
struct GatewayFileResult {
  bool configured = false;  // the file's settings are the ones in effect
  std::string reason;       // why not, when not; it never quotes a value of the file
};
