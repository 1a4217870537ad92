/*
 * Tries FileHelper on real files and folders in a temporary directory: finding, removing and
 * creating them, with long paths, non-ASCII names and several threads. The disk is set up with
 * writeFile and largely checked through std::filesystem, so FileHelper isn't judged by its own
 * answers alone. Paths start as filesystem paths or UTF-8 and are turned into the wide text that
 * FileHelper takes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <velvomusic/host/FileHelper.h>
#include <velvomusic/host/StringConvert.h>

#include "support/TempDir.h"

namespace {

using util::FileHelper;
using util::stringToWString;
using velvo_test::TempDir;

std::wstring wide(const std::filesystem::path& path) { return stringToWString(velvo_test::utf8(path)); }

TEST(FileHelper, FindsRegularFilesOnly) {
  TempDir dir;
  velvo_test::writeFile(dir.path() / "5.mp3", "x");
  // Named like a music file, so a check that went by the name alone would take it for one.
  std::filesystem::create_directory(dir.path() / "folder.mp3");

  EXPECT_TRUE(FileHelper::findFile(wide(dir.path() / "5.mp3")));
  EXPECT_FALSE(FileHelper::findFile(wide(dir.path() / "folder.mp3")));
  EXPECT_FALSE(FileHelper::findFile(wide(dir.path() / "missing.mp3")));
  EXPECT_FALSE(FileHelper::findFile(L""));
}

TEST(FileHelper, RemoveFileLeavesNothingBehind) {
  TempDir dir;
  const auto file = dir.path() / "7.wav";
  velvo_test::writeFile(file, "data");

  EXPECT_TRUE(FileHelper::removeFile(wide(file)));
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_TRUE(FileHelper::removeFile(wide(file))) << "an absent file is gone already";
}

TEST(FileHelper, CreateDirectoryMakesMissingParents) {
  TempDir dir;
  const auto nested = dir.path() / "a" / "b" / "music";
  // Three levels are missing here and the path ends in a slash; both must be accepted.
  FileHelper::createDirectory(wide(nested) + L"/");
  EXPECT_TRUE(std::filesystem::is_directory(nested));

  FileHelper::createDirectory(wide(nested));  // existing: harmless
  EXPECT_TRUE(std::filesystem::is_directory(nested));
  FileHelper::createDirectory(L"");  // empty: nothing happens
}

TEST(FileHelper, PathsPastTheWindowsLimitWork) {
  TempDir dir;
  const std::filesystem::path folder = dir.deepFolder();
  const std::string music = velvo_test::utf8(folder) + velvo_test::kSeparator + "music" + velvo_test::kSeparator;
  FileHelper::createDirectory(stringToWString(music));
  ASSERT_TRUE(std::filesystem::is_directory(folder / "music"));
  const std::string file = music + "9.wav";
  // Guards the test itself: the classic Windows limit is 260 characters, so a shorter path might
  // pass without trying anything.
  ASSERT_GT(file.size(), 300u);
  velvo_test::writeFile(file, "x");
  EXPECT_TRUE(FileHelper::findFile(stringToWString(file)));
  EXPECT_TRUE(FileHelper::removeFile(stringToWString(file)));
  EXPECT_FALSE(std::filesystem::exists(velvo_test::fromUtf8(file)));
  EXPECT_FALSE(FileHelper::findFile(stringToWString(file)));
}

TEST(FileHelper, HandlesNonAsciiNames) {
  TempDir dir;
  const std::string parent = dir.slashed() + "\xE9\x9F\xB3\xE4\xB9\x90\xE5\xBA\x93" +
                             velvo_test::kSeparator + "music" + velvo_test::kSeparator;
  FileHelper::createDirectory(stringToWString(parent));
  // fromUtf8 matters on Windows, where a path built from a plain std::string is read in the local
  // code page and not as UTF-8.
  ASSERT_TRUE(std::filesystem::is_directory(velvo_test::fromUtf8(parent)));

  // The dot ends the \x8C escape; a hex digit right after it would be taken into the escape.
  const std::string file = parent + "\xE6\xAD\x8C.mp3";
  velvo_test::writeFile(file, "x");
  EXPECT_TRUE(FileHelper::findFile(stringToWString(file)));
  EXPECT_TRUE(FileHelper::removeFile(stringToWString(file)));
  EXPECT_FALSE(FileHelper::findFile(stringToWString(file)));
}

TEST(FileHelper, IsSafeFromSeveralThreadsAtOnce) {
  TempDir dir;
  const std::wstring shared = wide(dir.path() / "shared" / "music") + L"/";
  std::atomic<int> found{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // t is copied because the loop goes on changing it. The rest is captured by reference and
    // outlives the threads, which are joined before the test ends.
    threads.emplace_back([&, t] {
      const auto own = dir.path() / ("t" + std::to_string(t));
      for (int i = 0; i < 50; ++i) {
        // The threads race to make this one folder, so finding it already made by another must do
        // no harm.
        FileHelper::createDirectory(shared);
        FileHelper::createDirectory(wide(own / std::to_string(i)));
        velvo_test::writeFile(own / std::to_string(i) / "f.mp3", "x");
        if (FileHelper::findFile(wide(own / std::to_string(i) / "f.mp3"))) ++found;
        FileHelper::removeFile(wide(own / std::to_string(i) / "f.mp3"));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(found.load(), 8 * 50);
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "shared" / "music"));
}

}  // namespace
