#pragma once

#include <cstddef>
#include <string>

#include "platform/SmallFileRead.h"
#include "signer/SecretText.h"

namespace nimbo_signer {

// The bytes of a small file someone names (the settings file, a CA
// bundle), or why there are none. The bytes are kept as a secret: a
// settings file may hold one, and they are wiped when they go.
struct FileText {
  SecretText text;
  std::string error;  // empty when `text` holds the whole file
};

// The most a settings file may hold.
constexpr std::size_t kSettingsFileLimit = 64 * 1024;

// Reads the regular file at `path` (UTF-8) of at most `limit` bytes,
// without ever waiting (velvo_platform::readSmallFile). `error` is one of
// "no such file", "a directory, not a file", "not a regular file",
// "larger than <limit> bytes", "cannot be opened", "cannot be read" and
// "empty"; it never quotes the path or the contents. Safe from any thread.
FileText readFileText(const std::string& path, std::size_t limit);

// The words readFileText gives for `error` (empty for None).
std::string smallFileReason(velvo_platform::SmallFileError error, std::size_t limit);

}  // namespace nimbo_signer
