#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <system_error>
#include <thread>

#include <velvomusic/host/StringConvert.h>

#include "platform/FileLock.h"
#include "support/TempDir.h"

namespace {

using velvo_platform::FileError;
using velvo_platform::FileLock;
using velvo_test::TempDir;

std::wstring wide(const std::string& utf8) { return util::stringToWString(utf8); }

TEST(FileLock, OneHolderAtATime) {
  TempDir dir;
  const std::wstring path = wide(dir.slashed() + "1.mp3.lock");
  FileLock first(path, FileLock::Wait::UntilFree);
  ASSERT_TRUE(first.held());
  EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() / "1.mp3.lock"));
  const FileLock refused(path, FileLock::Wait::NotAtAll);
  EXPECT_FALSE(refused.held());
  EXPECT_EQ(refused.error(), FileError::AccessDenied);

  auto waiter = std::async(std::launch::async, [&] { return FileLock(path, FileLock::Wait::UntilFree).held(); });
  EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  first = FileLock();
  EXPECT_TRUE(waiter.get());
  EXPECT_TRUE(FileLock(path, FileLock::Wait::NotAtAll).held());
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "1.mp3.lock")) << "releasing leaves the file";
}

TEST(FileLock, RemovalOnlyOfAFileNoOneHolds) {
  TempDir dir;
  const std::string path = dir.slashed() + "2.mp3.lock";
  EXPECT_EQ(velvo_platform::removeLockFile(wide(path)), FileError::NotFound);
  {
    const FileLock holder(wide(path), FileLock::Wait::UntilFree);
    ASSERT_TRUE(holder.held());
    EXPECT_EQ(velvo_platform::removeLockFile(wide(path)), FileError::AccessDenied);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::u8path(path)));
  }
  EXPECT_EQ(velvo_platform::removeLockFile(wide(path)), FileError::None);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(path)));

  std::filesystem::create_directory(dir.path() / "3.mp3.lock");
  EXPECT_NE(velvo_platform::removeLockFile(wide(dir.slashed() + "3.mp3.lock")), FileError::None);
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "3.mp3.lock"));
  EXPECT_FALSE(FileLock(wide(dir.slashed() + "3.mp3.lock"), FileLock::Wait::NotAtAll).held());
  EXPECT_FALSE(FileLock(wide(dir.slashed() + "missing/4.mp3.lock"), FileLock::Wait::NotAtAll).held());
}

// A waiter whose file is removed while it waits (as a remover does between
// its open and its lock) ends up holding the lock of the file now at the
// path, not of the removed one. Windows refuses the removal of an open lock
// file, so there only the refusal is seen.
TEST(FileLock, AWaiterWhoseFileWasRemovedLocksTheOneAtThePath) {
  TempDir dir;
  const std::string path = dir.slashed() + "5.mp3.lock";
  FileLock holder(wide(path), FileLock::Wait::UntilFree);
  ASSERT_TRUE(holder.held());
  std::promise<void> release;
  auto waiter = std::async(std::launch::async, [&] {
    FileLock lock(wide(path), FileLock::Wait::UntilFree);
    release.get_future().wait();
    return lock.held();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the waiter has opened the file
  std::error_code error;
  const bool removed = std::filesystem::remove(std::filesystem::u8path(path), error);
  holder = FileLock();
  // Once the waiter holds a lock, no one else may have the file at the path.
  bool refused = false;
  for (int attempt = 0; attempt < 200 && !refused; ++attempt) {
    refused = !FileLock(wide(path), FileLock::Wait::NotAtAll).held();
    if (!refused) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(refused) << (removed ? "removed while waited for" : "removal refused");
  release.set_value();
  EXPECT_TRUE(waiter.get());
}

// Windows refuses paths past MAX_PATH (260 characters) to a program that
// does not opt in; the lock calls take the extended-length form instead.
TEST(FileLock, LockFilesPastTheWindowsLimit) {
  TempDir dir;
  const std::filesystem::path folder = dir.deepFolder();
  std::filesystem::create_directories(folder);
  const std::string path = velvo_test::utf8(folder) + velvo_test::kSeparator + "6.mp3.lock";
  ASSERT_GT(path.size(), 300u);
  {
    const FileLock holder(wide(path), FileLock::Wait::UntilFree);
    ASSERT_TRUE(holder.held()) << static_cast<int>(holder.error());
    EXPECT_FALSE(FileLock(wide(path), FileLock::Wait::NotAtAll).held());
    EXPECT_EQ(velvo_platform::removeLockFile(wide(path)), FileError::AccessDenied);
  }
  EXPECT_EQ(velvo_platform::removeLockFile(wide(path)), FileError::None);
  EXPECT_FALSE(std::filesystem::exists(velvo_test::fromUtf8(path)));
}

}  // namespace
