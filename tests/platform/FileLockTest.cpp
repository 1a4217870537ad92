#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <iostream>
#include <string>
#include <system_error>
#include <thread>

#include <velvomusic/host/StringConvert.h>

#include "platform/FileLock.h"
#include "support/StrayEntry.h"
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

// Whatever else stands at a lock path is never taken for a lock: the
// taker is refused at once (a link is not followed, a pipe does not hold
// the open) and the remover of lock files leaves it alone; the remover of
// strays takes it away, the link and not what it points to, unless it is a
// folder with something in it. Then a lock can be taken there.
TEST(FileLock, WhatIsNotALockFileIsRefusedAtOnceAndRemovedAsAStray) {
  for (const velvo_test::StrayCase& c : velvo_test::kStrayCases) {
    TempDir dir;
    const std::filesystem::path at = dir.path() / "7.mp3.lock";
    const std::filesystem::path target = dir.path() / "target";
    if (!velvo_test::makeStray(c.kind, at, target)) {
      std::cout << "[ note     ] this system cannot make " << c.name << "\n";
      continue;
    }
    const std::wstring path = wide(velvo_test::utf8(at));
    auto taken = std::async(std::launch::async, [&] {
      const FileLock lock(path, FileLock::Wait::UntilFree);
      return std::make_pair(lock.held(), lock.error());
    });
    // A taker that loops or blocks on the entry would never answer.
    ASSERT_EQ(taken.wait_for(std::chrono::seconds(60)), std::future_status::ready) << c.name;
    const auto [held, error] = taken.get();
    EXPECT_FALSE(held) << c.name;
    EXPECT_EQ(error, FileError::NotAFile) << c.name;
    EXPECT_EQ(velvo_platform::removeLockFile(path), FileError::AccessDenied) << c.name;
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(at))) << c.name;

    const FileError removed = velvo_platform::removeStrayLockEntry(path);
    if (!c.removable) {
      EXPECT_EQ(removed, FileError::AccessDenied) << c.name;
      EXPECT_TRUE(std::filesystem::exists(at / "inside")) << c.name;
      continue;
    }
    EXPECT_EQ(removed, FileError::None) << c.name;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(at))) << c.name;
    if (c.kind == velvo_test::StrayKind::LinkToFile) {
      EXPECT_EQ(velvo_test::readFile(target), "the link's target") << c.name;
    }
    if (c.kind == velvo_test::StrayKind::LinkToFolder) {
      EXPECT_TRUE(std::filesystem::is_directory(target));
    }
    const FileLock lock(path, FileLock::Wait::NotAtAll);
    EXPECT_TRUE(lock.held()) << c.name;
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(at))) << c.name;
  }
}

// The stray remover leaves a real lock file alone, held or not, and
// reports a path with nothing at it.
TEST(FileLock, TheStrayRemoverLeavesLockFilesAlone) {
  TempDir dir;
  const std::string path = dir.slashed() + "8.mp3.lock";
  EXPECT_EQ(velvo_platform::removeStrayLockEntry(wide(path)), FileError::NotFound);
  {
    const FileLock holder(wide(path), FileLock::Wait::UntilFree);
    ASSERT_TRUE(holder.held());
    EXPECT_EQ(velvo_platform::removeStrayLockEntry(wide(path)), FileError::AccessDenied);
  }
  EXPECT_EQ(velvo_platform::removeStrayLockEntry(wide(path)), FileError::AccessDenied);
  EXPECT_TRUE(std::filesystem::is_regular_file(velvo_test::fromUtf8(path)));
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
