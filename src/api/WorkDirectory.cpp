/*
 * Builds the path purely as text, without touching the file system: given '\', "C:\a" and "C:\a\"
 * both give "C:\a\music\".
 */
#include "api/WorkDirectory.h"

namespace velvo_api {

std::string musicSubdirectory(const std::string& directory, char separator) {
  if (directory.empty()) return std::string();
  std::string result = directory;
  const char last = result.back();
  if (last != separator && last != '/') result.push_back(separator);
  result += "music";
  result.push_back(separator);
  return result;
}

}  // namespace velvo_api
