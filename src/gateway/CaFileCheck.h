#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace nimbo_signer {

// The most a CA file may hold (the system bundles hold well under 1 MiB).
constexpr std::size_t kCaFileLimit = 8 * 1024 * 1024;

// Why the CA file at `path` cannot stand in for the system's trust, or
// nothing when it can: it must be a regular file of at most kCaFileLimit
// bytes (read as readFileText reads, never waiting) holding at least one
// PEM certificate that libcrypto parses. The reason never quotes the path
// or the contents. Safe from any thread; throws std::bad_alloc only.
std::optional<std::string> caFileRefusal(const std::string& path);

}  // namespace nimbo_signer
