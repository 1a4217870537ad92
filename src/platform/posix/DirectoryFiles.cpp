/*
 * Lists a folder's entries by kind, stamps a folder's identity and times, and renews a file's
 * times. The three listings share forEachEntry, which opens the folder once and hands its
 * descriptor with each entry to a lambda that filters and collects. Queries do not follow links,
 * so a symbolic link counts as an other entry, even one to a regular file. A folder that cannot be
 * opened yields an empty list, just as an empty one does.
 */
#include "platform/DirectoryFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string_view>
#include <utility>

#include "base/Utf8.h"
#include "platform/posix/FileErrors.h"

namespace velvo_platform {

namespace {

// Calls `take(folderFd, entry)` for each entry of `directory` but "." and
// "..": one read of the folder. A missing or unreadable folder has none.
template <typename Take>
void forEachEntry(const std::wstring& directory, Take take) {
  const std::string folder = velvo::base::encodeUtf8(directory);
  DIR* stream = ::opendir(folder.c_str());
  if (stream == nullptr) return;
  const int folderFd = ::dirfd(stream);
  while (const dirent* entry = ::readdir(stream)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    // The entry holds only until the next readdir, so `take` must copy what it keeps. The
    // descriptor belongs to the stream and ends with closedir.
    take(folderFd, *entry);
  }
  ::closedir(stream);
}

}  // namespace

std::vector<DirectoryFile> listRegularFiles(const std::wstring& directory) {
  std::vector<DirectoryFile> files;
  forEachEntry(directory, [&files](int folderFd, const dirent& entry) {
    struct stat info {};
    // An entry deleted since readdir named it fails here and is left out.
    if (::fstatat(folderFd, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (!S_ISREG(info.st_mode)) return;
    DirectoryFile file;
    file.name = entry.d_name;
    file.bytes = static_cast<std::int64_t>(info.st_size);
    file.modified = static_cast<std::int64_t>(info.st_mtime);
    files.push_back(std::move(file));
  });
  return files;
}

std::vector<std::string> listRegularFileNames(const std::wstring& directory) {
  std::vector<std::string> names;
  forEachEntry(directory, [&names](int folderFd, const dirent& entry) {
    // Where the file system reports the type, this spares a query per entry.
    if (entry.d_type != DT_REG) {
      // Only a file system that does not say asks for a query.
      if (entry.d_type != DT_UNKNOWN) return;
      struct stat info {};
      if (::fstatat(folderFd, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) return;
      if (!S_ISREG(info.st_mode)) return;
    }
    names.emplace_back(entry.d_name);
  });
  return names;
}

std::vector<std::string> listOtherEntries(const std::wstring& directory) {
  std::vector<std::string> names;
  forEachEntry(directory, [&names](int folderFd, const dirent& entry) {
    struct stat info {};
    if (::fstatat(folderFd, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || S_ISREG(info.st_mode)) return;
    names.emplace_back(entry.d_name);
  });
  return names;
}

bool folderStamp(const std::wstring& directory, FolderStamp& stamp) {
  const std::string folder = velvo::base::encodeUtf8(directory);
  struct stat info {};
  // Unlike the listings, stat follows a link, so a linked folder is stamped as its target. On
  // failure `stamp` stays untouched.
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  constexpr std::int64_t kBillion = 1000000000;
  stamp.identity[0] = static_cast<std::uint64_t>(info.st_dev);
  stamp.identity[1] = static_cast<std::uint64_t>(info.st_ino);
  // Nanoseconds in one number: 5 s and 20 ns give 5000000020.
  stamp.modified = static_cast<std::int64_t>(info.st_mtim.tv_sec) * kBillion + info.st_mtim.tv_nsec;
  // The status-change time cannot be set back by anyone, so a change that
  // puts the modification time back still shows.
  stamp.changed = static_cast<std::int64_t>(info.st_ctim.tv_sec) * kBillion + info.st_ctim.tv_nsec;
  return true;
}

FileError touchFile(const std::wstring& path) {
  const std::string narrow = velvo::base::encodeUtf8(path);
  // Null times mean now, for both access and modification; a missing file is not created.
  if (::utimensat(AT_FDCWD, narrow.c_str(), nullptr, AT_SYMLINK_NOFOLLOW) != 0) return fromErrno(errno);
  return FileError::None;
}

}  // namespace velvo_platform
