#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "support/TempDir.h"

namespace velvo_test {

// What else than a regular file may stand where a lock file belongs.
enum class StrayKind { LinkToFile, DanglingLink, LinkToFolder, EmptyFolder, FullFolder, Pipe };

struct StrayCase {
  StrayKind kind;
  const char* name;
  bool removable;  // whether the cache may clear it out of the way
};

inline constexpr StrayCase kStrayCases[] = {
    {StrayKind::LinkToFile, "a link to a file", true},
    {StrayKind::DanglingLink, "a dangling link", true},
    {StrayKind::LinkToFolder, "a link to a folder", true},
    {StrayKind::EmptyFolder, "an empty folder", true},
    {StrayKind::FullFolder, "a folder with a file in it", false},
    {StrayKind::Pipe, "a FIFO", true},
};

// Makes an entry of `kind` at `at`; a link points to `target` (made as a
// file or a folder, unless the link dangles). False when this system
// cannot make it (a FIFO on Windows, a link without the privilege).
inline bool makeStray(StrayKind kind, const std::filesystem::path& at, const std::filesystem::path& target) {
  std::error_code error;
  switch (kind) {
    case StrayKind::LinkToFile:
      writeFile(target, "the link's target");
      std::filesystem::create_symlink(target, at, error);
      break;
    case StrayKind::DanglingLink:
      std::filesystem::create_symlink(target, at, error);
      break;
    case StrayKind::LinkToFolder:
      std::filesystem::create_directory(target, error);
      if (!error) std::filesystem::create_directory_symlink(target, at, error);
      break;
    case StrayKind::EmptyFolder:
      std::filesystem::create_directory(at, error);
      break;
    case StrayKind::FullFolder:
      std::filesystem::create_directory(at, error);
      if (!error) writeFile(at / "inside", "kept");
      break;
    case StrayKind::Pipe:
#if defined(_WIN32)
      return false;
#else
      return ::mkfifo(utf8(at).c_str(), 0600) == 0;
#endif
  }
  return !error && std::filesystem::exists(std::filesystem::symlink_status(at));
}

}  // namespace velvo_test
