#include <filesystem>
#include <system_error>

#include <velvomusic/host/FileHelper.h>

#include "base/Utf8.h"

// POSIX file helpers: the wide path is turned back into UTF-8, the form the
// file system stores, and handed to std::filesystem through its
// error_code overloads, which never throw for file-system errors.

namespace util {
namespace {

std::filesystem::path nativePath(const std::wstring& path) {
  return std::filesystem::path(velvo::base::encodeUtf8(path));
}

}  // namespace

bool FileHelper::findFile(const std::wstring& path) {
  if (path.empty()) return false;
  try {
    std::error_code error;
    return std::filesystem::is_regular_file(nativePath(path), error);
  } catch (...) {
    return false;  // allocation failure
  }
}

bool FileHelper::removeFile(const std::wstring& path) {
  if (path.empty()) return false;
  try {
    std::error_code error;
    const auto native = nativePath(path);
    std::filesystem::remove(native, error);
    return !std::filesystem::exists(std::filesystem::symlink_status(native, error));
  } catch (...) {
    return false;
  }
}

void FileHelper::createDirectory(const std::wstring& path) {
  if (path.empty()) return;
  try {
    std::error_code error;
    std::filesystem::create_directories(nativePath(path), error);
  } catch (...) {
    // allocation failure: the directory is simply not there
  }
}

}  // namespace util
