#include "platform/SharedReadFile.h"
#include "platform/posix/WideText.h"

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <new>

namespace velvo_platform {
namespace {

// A POSIX descriptor shares reading, writing, renaming and unlinking with
// every other opener: nothing to ask for.
class PosixSharedReadFile final : public SharedReadFile {
 public:
  explicit PosixSharedReadFile(int descriptor) : descriptor(descriptor) {}
  ~PosixSharedReadFile() override { ::close(descriptor); }

  long long readAt(std::int64_t offset, void* out, std::size_t size) override {
    if (offset < 0) return -1;
    for (;;) {
      const ssize_t got = ::pread(descriptor, out, size, static_cast<off_t>(offset));
      if (got >= 0) return static_cast<long long>(got);
      if (errno != EINTR) return -1;
    }
  }

 private:
  int descriptor;
};

}  // namespace

std::unique_ptr<SharedReadFile> SharedReadFile::open(const std::wstring& path) {
  std::string narrow;
  if (!toUtf8(path, narrow)) return nullptr;
  // The download makes its file never through a link; its reader follows
  // none either.
  const int descriptor = ::open(narrow.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (descriptor < 0) return nullptr;
  std::unique_ptr<SharedReadFile> file(new (std::nothrow) PosixSharedReadFile(descriptor));
  if (!file) ::close(descriptor);
  return file;
}

}  // namespace velvo_platform
