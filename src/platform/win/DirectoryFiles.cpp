/*
 * Lists a folder's entries and reads or sets file times through Win32 calls. Both listings run the
 * same search from findEntries and split its entries by kNotRegular, so an entry lands in one list
 * or the other, apart from the two dot entries, which land in neither. A folder that cannot be
 * searched gives an empty list, just as one without matching entries does. folderStamp and
 * touchFile take their path through longForm and report its failure as a result instead of an
 * exception.
 */
#include "platform/DirectoryFiles.h"
#include "platform/win/FileErrors.h"

#include <optional>

#include "platform/win/LongPath.h"

namespace velvo_platform {
namespace {

// 100-nanosecond intervals from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kEpochOffset = 116444736000000000LL;

// Joins the two 32-bit halves into one count of 100-nanosecond ticks, 10,000,000 to the second. A
// time 15,000,000 ticks after the epoch gives 1: the fraction is dropped.
std::int64_t secondsSinceEpoch(const FILETIME& time) {
  const std::int64_t ticks =
      static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
  return (ticks - kEpochOffset) / 10000000LL;
}

// With -1 as the length, the system counts and writes the terminator too, so the buffer has room
// for it and the last resize cuts it off. A single "é" is measured as 3 and comes back as 2 bytes.
// A length of 0 is a failed conversion and 1 an empty text; both give an empty string.
std::string utf8(const wchar_t* text) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) return std::string();
  std::string out(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), length, nullptr, nullptr);
  out.resize(static_cast<std::size_t>(length - 1));
  return out;
}

// A link counts as not regular even when it points to a plain file.
constexpr DWORD kNotRegular = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;

// The search of every entry of `directory`: the extended-length form, as
// every file call here takes, so a folder deeper than MAX_PATH is listed too.
HANDLE findEntries(const std::wstring& directory, WIN32_FIND_DATAW& found) {
  std::wstring pattern = extendedLengthPath(directory);
  // A separator is added only where none stands, so a folder given with or without a trailing one
  // yields the same kind of pattern, such as music\*.
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern.push_back(L'\\');
  pattern.push_back(L'*');
  return FindFirstFileW(pattern.c_str(), &found);
}

// One tick is 100 nanoseconds, so 15,000,000 ticks after the epoch become 1,500,000,000, keeping
// the fraction that secondsSinceEpoch drops.
std::int64_t nanosecondsSinceEpoch(const FILETIME& time) {
  const std::int64_t ticks =
      static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
  return (ticks - kEpochOffset) * 100;
}

}  // namespace

std::vector<DirectoryFile> listRegularFiles(const std::wstring& directory) {
  std::vector<DirectoryFile> files;
  WIN32_FIND_DATAW found;
  const HANDLE search = findEntries(directory, found);
  if (search == INVALID_HANDLE_VALUE) return files;
  do {
    // In a do-while, continue jumps to the condition, so the search still moves on to the next
    // entry. The entries "." and ".." are folders and drop out here too.
    if ((found.dwFileAttributes & kNotRegular) != 0) continue;
    DirectoryFile file;
    file.name = utf8(found.cFileName);
    // The size comes in two halves: high 1 and low 5 make 4,294,967,301 bytes.
    file.bytes = static_cast<std::int64_t>((static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) |
                                           found.nFileSizeLow);
    file.modified = secondsSinceEpoch(found.ftLastWriteTime);
    files.push_back(std::move(file));
  } while (FindNextFileW(search, &found) != 0);
  // A search handle must be closed with FindClose; CloseHandle is not for it.
  FindClose(search);
  return files;
}

std::vector<std::string> listRegularFileNames(const std::wstring& directory) {
  // The search answers with each entry's kind already: no extra query.
  std::vector<std::string> names;
  for (DirectoryFile& file : listRegularFiles(directory)) names.push_back(std::move(file.name));
  return names;
}

std::vector<std::string> listOtherEntries(const std::wstring& directory) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  const HANDLE search = findEntries(directory, found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    // The dot entries carry the folder attribute, so they would pass for other entries unless
    // skipped by name.
    if (name == L"." || name == L".." || (found.dwFileAttributes & kNotRegular) == 0) continue;
    names.push_back(utf8(found.cFileName));
  } while (FindNextFileW(search, &found) != 0);
  FindClose(search);
  return names;
}

bool folderStamp(const std::wstring& directory, FolderStamp& stamp) {
  const std::optional<std::wstring> longPath = longForm(directory);
  if (!longPath) return false;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(longPath->c_str(), GetFileExInfoStandard, &data)) return false;
  // A file at the path is no folder to stamp. Every check comes before the first write, so on
  // false the caller's stamp is unchanged.
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return false;
  // A folder made anew at the same place has another creation time.
  stamp.identity[0] = (static_cast<std::uint64_t>(data.ftCreationTime.dwHighDateTime) << 32) |
                      data.ftCreationTime.dwLowDateTime;
  // The creation time fills one slot, and the other gets a fixed value so that two stamps of the
  // same folder compare equal.
  stamp.identity[1] = 0;
  stamp.modified = nanosecondsSinceEpoch(data.ftLastWriteTime);
  // The attribute data holds no separate change time, so the last write time serves for both.
  stamp.changed = stamp.modified;
  return true;
}

// Sets the last write time to now and leaves the creation and access times alone. OPEN_EXISTING
// means a missing file is an error and is not created; a link is touched itself, not its target.
FileError touchFile(const std::wstring& path) {
  const std::optional<std::wstring> longPath = longForm(path);
  if (!longPath) return FileError::Other;
  // Attribute access alone: the playback device may hold the file open.
  const HANDLE file = CreateFileW(longPath->c_str(), FILE_WRITE_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return fromSystemError(GetLastError());
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const BOOL set = SetFileTime(file, nullptr, nullptr, &now);
  // Read before CloseHandle, which may overwrite the thread's last error.
  const DWORD error = set != 0 ? ERROR_SUCCESS : GetLastError();
  CloseHandle(file);
  return fromSystemError(error);
}

}  // namespace velvo_platform
