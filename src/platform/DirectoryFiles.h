#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/FileOps.h"

namespace velvo_platform {

// Files of one folder as the cache sees them. Each call is independent and
// safe from any thread; none throws but for std::bad_alloc.

struct DirectoryFile {
  std::string name;           // UTF-8, without the folder
  std::int64_t bytes = 0;     // size
  std::int64_t modified = 0;  // last modification, seconds since 1970-01-01T00:00:00Z
};

// The regular files directly inside `directory` (with or without a final
// separator), in no particular order. Folders, symbolic links and other
// kinds of entry are left out; a missing or unreadable folder has none.
std::vector<DirectoryFile> listRegularFiles(const std::wstring& directory);

// The names alone of the same files: one read of the folder, with no
// query per file where the system tells an entry's kind as it lists it.
std::vector<std::string> listRegularFileNames(const std::wstring& directory);
// The names (UTF-8) of the other entries directly inside `directory`:
// symbolic links, folders, pipes, devices (on Windows: folders and reparse
// points), but not "." and "..". A missing or unreadable folder has none.
std::vector<std::string> listOtherEntries(const std::wstring& directory);

// What tells that the entries of a folder changed: the folder's identity
// and its change times in nanoseconds since 1970-01-01T00:00:00Z (on POSIX
// its device and inode, its modification and status-change times; on
// Windows its creation and last-write times). Adding, removing or renaming
// an entry moves them; so does replacing the folder. Times are as fine as
// the file system keeps them, so two changes in one of its ticks may show
// as one: a caller trusts a stamp only once it is older than that.
struct FolderStamp {
  std::uint64_t identity[2] = {0, 0};
  std::int64_t modified = 0;
  std::int64_t changed = 0;
  bool operator==(const FolderStamp& other) const {
    return identity[0] == other.identity[0] && identity[1] == other.identity[1] &&
           modified == other.modified && changed == other.changed;
  }
  bool operator!=(const FolderStamp& other) const { return !(*this == other); }
};

// The stamp of `directory` now: one query, no listing. False when it is
// missing or not a folder.
bool folderStamp(const std::wstring& directory, FolderStamp& stamp);

// Sets the modification time of the file at `path` to now, without
// following a symbolic link.
FileError touchFile(const std::wstring& path);

}  // namespace velvo_platform
