// A reader of the file a download writes: it reads each piece as soon as
// the writer (the download's own file calls) has flushed it, and keeps
// reading every byte from its handle after the writer moved the file into
// place or deleted it; a new file may be made at the path meanwhile. On
// Windows this is the share mode of both sides at work.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include <velvomusic/host/StringConvert.h>

#include "platform/FileOps.h"
#include "platform/SharedReadFile.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using velvo_platform::FileError;
using velvo_platform::SharedReadFile;
using velvo_test::TempDir;

std::wstring wide(const fs::path& path) { return util::stringToWString(velvo_test::utf8(path)); }

// Bytes that differ from piece to piece and from their neighbours.
std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 4099) & 0xFF);
  return bytes;
}

// Everything from `offset` to the end, through positioned reads.
std::string readAll(SharedReadFile& file, std::int64_t offset = 0) {
  std::string all;
  char buffer[7000];
  for (;;) {
    const long long got = file.readAt(offset, buffer, sizeof buffer);
    if (got <= 0) {
      EXPECT_EQ(got, 0) << "a read failed at " << offset;
      return all;
    }
    all.append(buffer, static_cast<std::size_t>(got));
    offset += got;
  }
}

enum class Then { MovedIntoPlace, Deleted, DeletedAndMadeAnew };

TEST(ReadWhileWriting, TheReaderReadsEveryByteWhateverTheWriterDoesWithTheFile) {
  const struct {
    const char* name;
    Then then;
  } cases[] = {
      {"moved into place over an older file", Then::MovedIntoPlace},
      {"deleted, as a failed download's", Then::Deleted},
      {"deleted and made anew, as a download that starts over", Then::DeletedAndMadeAnew},
  };
  const std::string content = pattern(300000);
  constexpr std::size_t kPiece = 40000;
  for (const auto& c : cases) {
    TempDir dir;
    const fs::path temporary = dir.path() / "7.mp3.tempfile";
    const fs::path destination = dir.path() / "7.mp3";
    velvo_test::writeFile(destination, "an older version");

    const velvo_platform::OpenedFile writer = velvo_platform::createFileForWriting(wide(temporary));
    ASSERT_NE(writer.file, nullptr) << c.name;
    const std::unique_ptr<SharedReadFile> reader = SharedReadFile::open(wide(temporary));
    ASSERT_NE(reader, nullptr) << c.name;
    char none[16];
    EXPECT_EQ(reader->readAt(0, none, sizeof none), 0) << c.name << ": nothing written yet";

    // Each piece is there for the reader once flushed, at its offset.
    for (std::size_t at = 0; at < content.size(); at += kPiece) {
      const std::size_t size = std::min(kPiece, content.size() - at);
      ASSERT_EQ(std::fwrite(content.data() + at, 1, size, writer.file), size) << c.name;
      ASSERT_EQ(std::fflush(writer.file), 0) << c.name;
      std::string piece(size, '\0');
      ASSERT_EQ(reader->readAt(static_cast<std::int64_t>(at), piece.data(), size), static_cast<long long>(size))
          << c.name << " at " << at;
      ASSERT_EQ(piece, content.substr(at, size)) << c.name << " at " << at;
    }
    ASSERT_EQ(std::fclose(writer.file), 0) << c.name;

    if (c.then == Then::MovedIntoPlace) {
      EXPECT_EQ(velvo_platform::moveFileReplacing(wide(temporary), wide(destination)), FileError::None) << c.name;
      EXPECT_EQ(velvo_test::readFile(destination), content) << c.name;
    } else {
      EXPECT_EQ(velvo_platform::deleteFile(wide(temporary)), FileError::None) << c.name;
      EXPECT_EQ(velvo_test::readFile(destination), "an older version") << c.name;
    }
    if (c.then == Then::DeletedAndMadeAnew) {
      // The old file's name is free at once: the download's new file is
      // made while the reader still holds the old one.
      const velvo_platform::OpenedFile again = velvo_platform::createFileForWriting(wide(temporary));
      EXPECT_NE(again.file, nullptr) << c.name;
      if (again.file != nullptr) {
        EXPECT_EQ(std::fwrite("new", 1, 3, again.file), 3u) << c.name;
        EXPECT_EQ(std::fclose(again.file), 0) << c.name;
        EXPECT_EQ(velvo_test::readFile(temporary), "new") << c.name;
      }
    }
    EXPECT_EQ(readAll(*reader), content) << c.name;
    EXPECT_EQ(readAll(*reader, static_cast<std::int64_t>(content.size()) - 5), content.substr(content.size() - 5))
        << c.name;
  }
}

// No file, or a link where the download's file would be (the writer never
// makes one, and the reader follows none).
TEST(ReadWhileWriting, OpenRefusesAMissingFileAndALink) {
  TempDir dir;
  EXPECT_EQ(SharedReadFile::open(wide(dir.path() / "missing")), nullptr);
  velvo_test::writeFile(dir.path() / "target", "audio");
  std::error_code linked;
  fs::create_symlink(dir.path() / "target", dir.path() / "link", linked);
  if (linked) GTEST_SKIP() << "no symbolic links here: " << linked.message();
  EXPECT_EQ(SharedReadFile::open(wide(dir.path() / "link")), nullptr);
}

}  // namespace
