#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

#include <velvomusic/host/FileHelper.h>

#include "base/LongPath.h"

// Windows file helpers over the wide Win32 calls. Each call takes its path
// in the extended-length form ("\\?\C:\..."), so paths past the 260
// characters of MAX_PATH work without the application opting in.

namespace util {
namespace {

unsigned long systemFullPath(const wchar_t* path, unsigned long size, wchar_t* buffer) {
  return GetFullPathNameW(path, size, buffer, nullptr);
}

std::wstring extendedLengthPath(const std::wstring& path) {
  return velvo::base::extendedLengthPath(path, systemFullPath);
}

DWORD attributesOf(const std::wstring& path) {
  return GetFileAttributesW(extendedLengthPath(path).c_str());
}

}  // namespace

bool FileHelper::findFile(const std::wstring& path) {
  if (path.empty()) return false;
  try {
    const DWORD attributes = attributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  } catch (...) {
    return false;
  }
}

bool FileHelper::removeFile(const std::wstring& path) {
  if (path.empty()) return false;
  try {
    if (DeleteFileW(extendedLengthPath(path).c_str())) return true;
    return attributesOf(path) == INVALID_FILE_ATTRIBUTES;
  } catch (...) {
    return false;
  }
}

void FileHelper::createDirectory(const std::wstring& path) {
  if (path.empty()) return;
  try {
    // Create each missing level from the top down; existing levels and
    // failures are passed over, the caller checks the outcome by use.
    for (std::size_t i = 0; i <= path.size(); ++i) {
      if (i == path.size() || path[i] == L'\\' || path[i] == L'/') {
        if (i == 0 || path[i - 1] == L':') continue;
        CreateDirectoryW(extendedLengthPath(path.substr(0, i)).c_str(), nullptr);
      }
    }
  } catch (...) {
  }
}

}  // namespace util
