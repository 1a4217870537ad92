/*
 * Small inline helpers that turn plain test values into the time points, body streams and failure
 * text the signer tests work with.
 */
#pragma once

#include <chrono>
#include <memory>
#include <sstream>
#include <string>

#include "signer/SigningRequest.h"

namespace signer_test {

inline std::chrono::system_clock::time_point fromMilliseconds(long long ms) {
  // The explicit cast lets this compile whatever tick system_clock uses on the platform.
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::milliseconds(ms)));
}

inline std::shared_ptr<std::istream> bodyStream(const std::string& text) {
  return std::make_shared<std::stringstream>(text, std::ios::in | std::ios::out);
}

// The text of a header value the gateway would see, for failure messages.
inline std::string describe(const nimbo_signer::SigningRequest& request) {
  std::string text;
  for (const auto& [name, value] : request.headers) text += name + ": " + value + "\n";
  return text;
}

}  // namespace signer_test
