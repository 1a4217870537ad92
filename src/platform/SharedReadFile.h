#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace velvo_platform {

// A file opened for reading that shares reading, writing and deletion
// with its writer, by wide path; positioned reads. Not copyable.
//
// Thread safety: readAt may be called from several threads at once (each
// read names its own offset); the handle stays valid when the file is
// moved or deleted by its writer.
class SharedReadFile {
 public:
  static std::unique_ptr<SharedReadFile> open(const std::wstring& path);  // null when it cannot
  SharedReadFile() = default;
  SharedReadFile(const SharedReadFile&) = delete;
  SharedReadFile& operator=(const SharedReadFile&) = delete;
  virtual ~SharedReadFile() = default;
  // Reads up to size bytes at offset; bytes read, or -1 on an error.
  virtual long long readAt(std::int64_t offset, void* out, std::size_t size) = 0;
};

}  // namespace velvo_platform
