#pragma once

#include <cstdio>
#include <string>

namespace velvo_gateway {

// Creates `path` as a new file, never writing through a file or link
// already there (it fails then: remove it first), and opens it for
// writing, bytes as given. `ownerOnly`: readable by its owner alone (mode
// 0600; on Windows the file takes its folder's permissions, as every file
// there does). Returns the open file, or null with `error` saying why.
std::FILE* createNewFile(const std::string& path, bool ownerOnly, std::string& error);

// Removes the file `path`; true when it is gone (also when it never was).
bool removeFile(const std::string& path, std::string& error);

// This process's id, to name a temporary file.
long processId();

}  // namespace velvo_gateway
