#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace velvo_platform {

// File calls of the download, by wide path (the form util::stringToWString
// gives: UTF-16 on Windows, UTF-32 elsewhere). Each call is independent and
// safe from any thread; none throws. A failure comes back as a FileError,
// turned from the system's own error in one place per platform.

enum class FileError {
  None,          // the call succeeded
  NotFound,      // the file or a folder on its path does not exist
  AccessDenied,  // permission refused, or the target is in use or a folder
  NoSpace,       // the disk or a quota is full
  NotAFile,      // something other than a regular file stands at the path: a
                 // link, a folder, a pipe, a device
  Other,         // anything else
};

// An open stdio stream, or null with the reason.
struct OpenedFile {
  std::FILE* file = nullptr;
  FileError error = FileError::None;
};

// Creates a new file at `path` and opens it for binary writing. Anything
// already at `path` (a file, a folder, a symbolic link, dangling or not)
// makes it fail with AccessDenied: the file is never reached through a
// link. The caller owns the stream and closes it with std::fclose.
OpenedFile createFileForWriting(const std::wstring& path);

// Moves `from` to `to` on the same volume, replacing an existing file at
// `to` in one step: `to` is either the old file or the new one, never absent
// or partial.
FileError moveFileReplacing(const std::wstring& from, const std::wstring& to);

// Deletes the file at `path`. Its name is free at once, even while a reader
// (SharedReadFile) still holds the file and reads on from it: a new file
// may be made there straight away.
FileError deleteFile(const std::wstring& path);

// Moves the position of an open stream to byte `offset` from the start
// (past the end too: the bytes between read as zeros once a later write
// lands). False when the system refused.
bool seekFile(std::FILE* file, std::int64_t offset);

// On Windows both calls try again for about a second, in short pauses,
// while the system answers with a sharing violation or a refused access
// (another program holding the file for a moment), before they fail.

}  // namespace velvo_platform
