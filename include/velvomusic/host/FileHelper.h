#pragma once

#include <string>

#include "HostExport.h"

namespace util {

// File-system helpers of the host, by wide path (the form stringToWString
// gives). Every function is safe to call from several threads at once and
// never throws.
class VELVOHOST_API FileHelper {
 public:
  // True when a regular file exists at `path` (false for a directory).
  static bool findFile(const std::wstring& path);
  // Removes the file at `path`; true when it is gone afterwards.
  static bool removeFile(const std::wstring& path);
  // Creates the directory `path` and any missing parents. A trailing
  // separator is allowed; an empty path does nothing.
  static void createDirectory(const std::wstring& path);
};

}  // namespace util
