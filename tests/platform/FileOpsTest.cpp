/*
 * Runs the calls that create, move and delete files against real entries in a temporary folder,
 * and checks both the FileError handed back and what is then on the disk. Paths are spelled in
 * UTF-8 and widened just before each call, while the checks look at the disk through
 * std::filesystem or readFile, so a path mangled on the way in shows up as a file missing from
 * where the test looks. A successful create hands back an open FILE*, which the test closes before
 * it reads, moves or deletes the file.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <velvomusic/host/StringConvert.h>

#include "platform/FileOps.h"
#include "support/TempDir.h"

namespace {

using velvo_platform::FileError;
using velvo_test::readFile;
using velvo_test::TempDir;
using velvo_test::writeFile;

std::wstring wide(const std::string& utf8) { return util::stringToWString(utf8); }

TEST(FileOps, CreateMakesANewFileForBinaryWriting) {
  TempDir dir;
  const std::string path = dir.slashed() + "a.tempfile";
  const velvo_platform::OpenedFile opened = velvo_platform::createFileForWriting(wide(path));
  ASSERT_NE(opened.file, nullptr);
  EXPECT_EQ(opened.error, FileError::None);
  // The line break must reach the disk as these two bytes. A stream in Windows text mode would
  // turn the \n into \r\n, and the four bytes written would become five: x \r \r \n y.
  EXPECT_EQ(std::fwrite("x\r\ny", 1, 4, opened.file), 4u);
  // The bytes may sit in the stream's buffer until the close, so the file is read back only
  // afterwards; a write that fails at that late point shows in this result.
  EXPECT_EQ(std::fclose(opened.file), 0);
  EXPECT_EQ(readFile(path), "x\r\ny");
}

// Whatever stands at the path is refused and left as it is: a file, and a
// symbolic link, whether it points to a file or to nothing; the file a
// link points to is never created or written.
TEST(FileOps, CreateRefusesAnythingAtThePath) {
  TempDir dir;
  writeFile(dir.path() / "existing", "earlier content");
  writeFile(dir.path() / "outside", "not ours");
  std::error_code linked;
  std::filesystem::create_symlink(dir.path() / "outside", dir.path() / "link", linked);
  // One error code serves both links, and a second call that succeeded would clear the first one's
  // failure, so the second link is tried only after the first was made.
  if (!linked) std::filesystem::create_symlink(dir.path() / "nowhere", dir.path() / "dangling", linked);
  const velvo_platform::OpenedFile existing = velvo_platform::createFileForWriting(wide(dir.slashed() + "existing"));
  EXPECT_EQ(existing.file, nullptr);
  EXPECT_EQ(existing.error, FileError::AccessDenied);
  EXPECT_EQ(readFile(dir.path() / "existing"), "earlier content");
  // The skip comes after the check on the plain file, so that part still runs on a system that
  // refuses to make links.
  if (linked) GTEST_SKIP() << "no symbolic links here: " << linked.message();
  for (const char* name : {"link", "dangling"}) {
    const velvo_platform::OpenedFile opened = velvo_platform::createFileForWriting(wide(dir.slashed() + name));
    EXPECT_EQ(opened.file, nullptr) << name;
    EXPECT_EQ(opened.error, FileError::AccessDenied) << name;
    if (opened.file != nullptr) std::fclose(opened.file);
    // is_symlink looks at the link itself. exists() would follow it and report the dangling one as
    // absent even when it is still in place.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / name)) << name;
  }
  EXPECT_EQ(readFile(dir.path() / "outside"), "not ours");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "nowhere"));
}

TEST(FileOps, FailuresBecomeFileErrors) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "folder");
  writeFile(dir.path() / "folder" / "inside", "x");
  writeFile(dir.path() / "file", "x");
  // The calls run while this table is being filled, from the first row to the last, so all of them
  // are over before the loop compares the first result.
  struct Case {
    const char* what;
    FileError got;
    FileError expected;
  } const cases[] = {
      {"open in a missing folder", velvo_platform::createFileForWriting(wide(dir.slashed() + "no/a")).error,
       FileError::NotFound},
      {"open a folder", velvo_platform::createFileForWriting(wide(dir.slashed() + "folder")).error,
       FileError::AccessDenied},
      {"move a missing file", velvo_platform::moveFileReplacing(wide(dir.slashed() + "none"), wide(dir.slashed() + "b")),
       FileError::NotFound},
      {"move over a non-empty folder",
       velvo_platform::moveFileReplacing(wide(dir.slashed() + "file"), wide(dir.slashed() + "folder")),
       FileError::AccessDenied},
      {"delete a missing file", velvo_platform::deleteFile(wide(dir.slashed() + "none")), FileError::NotFound},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
  EXPECT_EQ(readFile(dir.path() / "file"), "x") << "a failed move keeps its source";
}

TEST(FileOps, MoveReplacesExistingDestination) {
  TempDir dir;
  writeFile(dir.path() / "new", "new content");
  writeFile(dir.path() / "old", "old");
  EXPECT_EQ(velvo_platform::moveFileReplacing(wide(dir.slashed() + "new"), wide(dir.slashed() + "old")),
            FileError::None);
  EXPECT_EQ(readFile(dir.path() / "old"), "new content");
  // A copy would give the destination its new text as well; the missing source is what shows a
  // move.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "new"));
}

TEST(FileOps, DeleteRemovesTheFile) {
  TempDir dir;
  writeFile(dir.path() / "gone", "x");
  EXPECT_EQ(velvo_platform::deleteFile(wide(dir.slashed() + "gone")), FileError::None);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "gone"));
}

TEST(FileOps, NonAsciiPathsReachTheDiskAsUtf8) {
  TempDir dir;
  // 音乐 (three-byte UTF-8) and 𝄞 (four bytes, beyond the BMP).
  const std::string folder = dir.slashed() + "\xE9\x9F\xB3\xE4\xB9\x90";
  // u8path reads the bytes as UTF-8 on every system, whereas a path built straight from a
  // std::string goes through the ANSI code page on Windows and would name another folder.
  std::filesystem::create_directory(std::filesystem::u8path(folder));
  const std::string temporary = folder + "/\xF0\x9D\x84\x9E.mp3.tempfile";
  const std::string destination = folder + "/\xF0\x9D\x84\x9E.mp3";

  const velvo_platform::OpenedFile opened = velvo_platform::createFileForWriting(wide(temporary));
  ASSERT_NE(opened.file, nullptr);
  std::fputs("data", opened.file);
  std::fclose(opened.file);
  // Looked up by its UTF-8 name before the move: if create and move mangled names in the same way,
  // the move would still succeed.
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::u8path(temporary)));
  EXPECT_EQ(velvo_platform::moveFileReplacing(wide(temporary), wide(destination)), FileError::None);
  EXPECT_EQ(readFile(std::filesystem::u8path(destination)), "data");
  EXPECT_EQ(velvo_platform::deleteFile(wide(destination)), FileError::None);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(destination)));
}

// Windows refuses paths past MAX_PATH (260 characters) to a program that
// does not opt in; the file calls take the extended-length form instead.
TEST(FileOps, PathsPastTheWindowsLimitOpenMoveAndDelete) {
  TempDir dir;
  const std::filesystem::path folder = dir.deepFolder();
  std::filesystem::create_directories(folder);
  const std::string temporary = velvo_test::utf8(folder) + velvo_test::kSeparator + "7.mp3.tempfile";
  const std::string destination = velvo_test::utf8(folder) + velvo_test::kSeparator + "7.mp3";
  // Guards the test itself: in a folder that is not deep enough, the calls would pass without the
  // extended-length form. The destination is the shorter of the two paths, so the temporary one is
  // past the limit too.
  ASSERT_GT(destination.size(), 300u);

  const velvo_platform::OpenedFile opened = velvo_platform::createFileForWriting(wide(temporary));
  ASSERT_NE(opened.file, nullptr);
  std::fputs("deep", opened.file);
  std::fclose(opened.file);
  EXPECT_EQ(velvo_platform::moveFileReplacing(wide(temporary), wide(destination)), FileError::None);
  EXPECT_EQ(readFile(destination), "deep");
  EXPECT_EQ(velvo_platform::deleteFile(wide(destination)), FileError::None);
  EXPECT_FALSE(std::filesystem::exists(velvo_test::fromUtf8(destination)));
  // The folder is still there and only the file is gone, so even at this length a missing file has
  // to be told apart from other failures.
  EXPECT_EQ(velvo_platform::deleteFile(wide(destination)), FileError::NotFound);
}

}  // namespace
