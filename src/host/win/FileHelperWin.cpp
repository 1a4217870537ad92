#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

#include <velvomusic/host/FileHelper.h>

// Windows file helpers over the wide Win32 calls.

namespace util {

bool FileHelper::findFile(const std::wstring& path) {
  if (path.empty()) return false;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool FileHelper::removeFile(const std::wstring& path) {
  if (path.empty()) return false;
  if (DeleteFileW(path.c_str())) return true;
  return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
}

void FileHelper::createDirectory(const std::wstring& path) {
  if (path.empty()) return;
  try {
    // Create each missing level from the top down; existing levels and
    // failures are passed over, the caller checks the outcome by use.
    for (std::size_t i = 0; i <= path.size(); ++i) {
      if (i == path.size() || path[i] == L'\\' || path[i] == L'/') {
        if (i == 0 || path[i - 1] == L':') continue;
        CreateDirectoryW(path.substr(0, i).c_str(), nullptr);
      }
    }
  } catch (...) {
  }
}

}  // namespace util
