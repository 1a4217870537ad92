#include "platform/DirectoryFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "base/Utf8.h"
#include "platform/posix/FileErrors.h"

namespace velvo_platform {

std::vector<DirectoryFile> listRegularFiles(const std::wstring& directory) {
  std::vector<DirectoryFile> files;
  const std::string folder = velvo::base::encodeUtf8(directory);
  DIR* stream = ::opendir(folder.c_str());
  if (stream == nullptr) return files;
  const int folderFd = ::dirfd(stream);
  while (const dirent* entry = ::readdir(stream)) {
    struct stat info {};
    if (::fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(info.st_mode)) continue;
    DirectoryFile file;
    file.name = entry->d_name;
    file.bytes = static_cast<std::int64_t>(info.st_size);
    file.modified = static_cast<std::int64_t>(info.st_mtime);
    files.push_back(std::move(file));
  }
  ::closedir(stream);
  return files;
}

std::vector<std::string> listRegularFileNames(const std::wstring& directory) {
  std::vector<std::string> names;
  const std::string folder = velvo::base::encodeUtf8(directory);
  DIR* stream = ::opendir(folder.c_str());
  if (stream == nullptr) return names;
  const int folderFd = ::dirfd(stream);
  while (const dirent* entry = ::readdir(stream)) {
    if (entry->d_type != DT_REG) {
      // Only a file system that does not say asks for a query.
      if (entry->d_type != DT_UNKNOWN) continue;
      struct stat info {};
      if (::fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (!S_ISREG(info.st_mode)) continue;
    }
    names.emplace_back(entry->d_name);
  }
  ::closedir(stream);
  return names;
}

std::vector<std::string> listOtherEntries(const std::wstring& directory) {
  std::vector<std::string> names;
  const std::string folder = velvo::base::encodeUtf8(directory);
  DIR* stream = ::opendir(folder.c_str());
  if (stream == nullptr) return names;
  const int folderFd = ::dirfd(stream);
  while (const dirent* entry = ::readdir(stream)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    if (::fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || S_ISREG(info.st_mode)) continue;
    names.push_back(name);
  }
  ::closedir(stream);
  return names;
}

FileError touchFile(const std::wstring& path) {
  const std::string narrow = velvo::base::encodeUtf8(path);
  if (::utimensat(AT_FDCWD, narrow.c_str(), nullptr, AT_SYMLINK_NOFOLLOW) != 0) return fromErrno(errno);
  return FileError::None;
}

}  // namespace velvo_platform
