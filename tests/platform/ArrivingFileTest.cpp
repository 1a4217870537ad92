#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <velvomusic/host/StringConvert.h>

#include "platform/ArrivingFile.h"
#include "platform/FileOps.h"
#include "support/Eventually.h"
#include "support/TempDir.h"

namespace {

using velvo_platform::ArrivingFile;
using ReadStatus = velvo_platform::ArrivingFile::ReadStatus;
using velvo_test::eventually;
using velvo_test::TempDir;

std::wstring wide(const std::string& utf8) { return util::stringToWString(utf8); }

// Bytes that differ from position to position, so a byte read at the wrong
// offset shows; `seed` tells two versions of a file apart.
std::string pattern(std::size_t size, unsigned seed = 0) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 251 + seed) & 0xff);
  return bytes;
}

// The download's side: a file made as the download makes it, written in
// place and flushed before the arriving file hears of the bytes.
class Writer {
 public:
  Writer(ArrivingFile& arriving, std::string path) : arriving(arriving), path(std::move(path)) { make(); }
  ~Writer() {
    if (file != nullptr) std::fclose(file);
  }
  void make() {
    if (file != nullptr) std::fclose(file);
    velvo_platform::deleteFile(wide(path));
    file = velvo_platform::createFileForWriting(wide(path)).file;
    ASSERT_NE(file, nullptr);
  }
  void write(std::int64_t offset, const std::string& bytes) {
    ASSERT_EQ(std::fseek(file, static_cast<long>(offset), SEEK_SET), 0);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    ASSERT_EQ(std::fflush(file), 0);
    arriving.wrote(offset, static_cast<std::int64_t>(bytes.size()));
  }
  void close() {
    std::fclose(file);
    file = nullptr;
  }

 private:
  ArrivingFile& arriving;
  std::string path;
  std::FILE* file = nullptr;
};

// Reads from `offset` to the end in pieces of at most `piece` bytes; the
// status that ended it in `last`.
std::string readToEnd(ArrivingFile& arriving, std::int64_t offset, std::size_t piece, ReadStatus& last) {
  std::string text;
  std::vector<char> buffer(piece);
  for (;;) {
    std::size_t got = 0;
    last = arriving.read(offset, buffer.data(), buffer.size(), got);
    if (last != ReadStatus::Data) return text;
    EXPECT_GT(got, 0u);
    text.append(buffer.data(), got);
    offset += static_cast<std::int64_t>(got);
  }
}

// A reader that keeps pace with a writer thread gets every byte in order,
// whatever the sizes of the writes and of the reads, and then End.
TEST(ArrivingFile, AReaderGetsTheBytesInOrderAsTheyArrive) {
  struct Case {
    std::size_t size, chunk, piece;
  };
  const Case cases[] = {{200000, 4096, 1000}, {65536, 1, 4096}, {100001, 7777, 65536}, {1, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE("size " + std::to_string(c.size) + " chunk " + std::to_string(c.chunk));
    TempDir dir;
    const std::string path = dir.slashed() + "t.mp3.tempfile";
    ArrivingFile arriving(wide(path));
    const std::string content = pattern(c.size);
    std::thread writer([&] {
      Writer out(arriving, path);
      arriving.setLength(static_cast<std::int64_t>(c.size));
      for (std::size_t at = 0; at < c.size; at += c.chunk) {
        out.write(static_cast<std::int64_t>(at), content.substr(at, c.chunk));
        if (at % (c.chunk * 16) == 0) std::this_thread::yield();
      }
      out.close();
      arriving.finished(true, "");
    });
    ReadStatus last = ReadStatus::Data;
    const std::string got = readToEnd(arriving, 0, c.piece, last);
    writer.join();
    EXPECT_EQ(last, ReadStatus::End);
    EXPECT_TRUE(got == content);
    EXPECT_TRUE(arriving.whole());
    EXPECT_FALSE(arriving.failed());
    EXPECT_EQ(arriving.length(), static_cast<std::int64_t>(c.size));
  }
}

// The tail written first is read at once; a read from the start waits
// until the rest arrives, and says so to the observer while it waits.
TEST(ArrivingFile, TheTailArrivesFirstThenTheRest) {
  TempDir dir;
  const std::string path = dir.slashed() + "t.mp3.tempfile";
  ArrivingFile arriving(wide(path));
  std::mutex mutex;
  std::vector<bool> heard;
  arriving.setWaitingObserver([&](bool waiting) {
    std::lock_guard<std::mutex> lock(mutex);
    heard.push_back(waiting);
  });
  const std::string content = pattern(50000);
  Writer out(arriving, path);
  arriving.setLength(50000);
  out.write(50000 - 4096, content.substr(50000 - 4096));
  EXPECT_EQ(arriving.arrivedFrom(0), 0);
  EXPECT_EQ(arriving.arrivedFrom(50000 - 4096), 4096);
  EXPECT_EQ(arriving.arrivedFrom(50000 - 10), 10);
  EXPECT_FALSE(arriving.whole());

  ReadStatus last = ReadStatus::Data;
  EXPECT_EQ(readToEnd(arriving, 50000 - 4096, 1000, last), content.substr(50000 - 4096));
  EXPECT_EQ(last, ReadStatus::End);

  std::string head;
  std::thread reader([&] { head = readToEnd(arriving, 0, 3000, last); });
  ASSERT_TRUE(eventually([&] { return arriving.isWaiting(); }));
  for (std::int64_t at = 0; at < 50000 - 4096; at += 5000) {
    out.write(at, content.substr(static_cast<std::size_t>(at),
                                 static_cast<std::size_t>(std::min<std::int64_t>(5000, 50000 - 4096 - at))));
  }
  reader.join();
  EXPECT_TRUE(head == content);
  EXPECT_EQ(last, ReadStatus::End);
  EXPECT_TRUE(arriving.whole());
  EXPECT_FALSE(arriving.isWaiting());
  std::lock_guard<std::mutex> lock(mutex);
  ASSERT_GE(heard.size(), 2u);
  EXPECT_TRUE(heard.front());
  EXPECT_FALSE(heard.back());
  for (std::size_t i = 0; i < heard.size(); ++i) EXPECT_EQ(heard[i], i % 2 == 0) << i;
}

// A file made anew forgets what arrived before: a read waits for the new
// file's bytes and gets those, not the old file's, from a handle of the
// new file.
TEST(ArrivingFile, AFileThatStartsOverIsReadAnew) {
  TempDir dir;
  const std::string path = dir.slashed() + "t.mp3.tempfile";
  ArrivingFile arriving(wide(path));
  const std::string first = pattern(30000, 1);
  const std::string second = pattern(30000, 2);
  Writer out(arriving, path);
  arriving.setLength(30000);
  out.write(0, first.substr(0, 10000));
  std::vector<char> buffer(10000);
  std::size_t got = 0;
  ASSERT_EQ(arriving.read(0, buffer.data(), buffer.size(), got), ReadStatus::Data);
  EXPECT_EQ(std::string(buffer.data(), got), first.substr(0, got));

  arriving.startOver();
  EXPECT_EQ(arriving.length(), -1);
  EXPECT_EQ(arriving.arrivedFrom(0), 0);
  out.make();
  ReadStatus last = ReadStatus::Data;
  std::string again;
  std::thread reader([&] { again = readToEnd(arriving, 0, 4096, last); });
  ASSERT_TRUE(eventually([&] { return arriving.isWaiting(); }));
  arriving.setLength(30000);
  for (std::int64_t at = 0; at < 30000; at += 6000) out.write(at, second.substr(static_cast<std::size_t>(at), 6000));
  out.close();
  arriving.finished(true, "");
  reader.join();
  EXPECT_EQ(last, ReadStatus::End);
  EXPECT_TRUE(again == second);
}

// A download that fails ends every read, waiting or to come, with
// Failed and the download's words; bytes that arrived stay readable.
TEST(ArrivingFile, AFailedDownloadEndsTheReads) {
  TempDir dir;
  const std::string path = dir.slashed() + "t.mp3.tempfile";
  ArrivingFile arriving(wide(path));
  Writer out(arriving, path);
  arriving.setLength(20000);
  out.write(0, pattern(5000));
  ReadStatus last = ReadStatus::Data;
  std::string got;
  std::thread reader([&] { got = readToEnd(arriving, 0, 1024, last); });
  ASSERT_TRUE(eventually([&] { return arriving.isWaiting(); }));
  arriving.finished(false, "the connection was lost");
  reader.join();
  EXPECT_EQ(last, ReadStatus::Failed);
  EXPECT_TRUE(got == pattern(5000));
  EXPECT_TRUE(arriving.failed());
  EXPECT_TRUE(arriving.whole());  // nothing more will come
  EXPECT_EQ(arriving.failureReason(), "the connection was lost");
  // Nothing said after the end counts.
  out.write(5000, pattern(100));
  EXPECT_EQ(arriving.arrivedFrom(5000), 0);
  char byte = 0;
  std::size_t one = 0;
  EXPECT_EQ(arriving.read(9000, &byte, 1, one), ReadStatus::Failed);
  EXPECT_EQ(one, 0u);
}

// cancelReads ends a waiting read, and every later one, with Cancelled;
// waitForLength too.
TEST(ArrivingFile, CancelEndsEveryWait) {
  TempDir dir;
  const std::string path = dir.slashed() + "t.mp3.tempfile";
  ArrivingFile arriving(wide(path));
  Writer out(arriving, path);
  std::int64_t length = 0;
  std::thread lengthWaiter([&] { length = arriving.waitForLength(); });
  ReadStatus status = ReadStatus::Data;
  std::thread reader([&] {
    char byte = 0;
    std::size_t got = 0;
    status = arriving.read(0, &byte, 1, got);
  });
  ASSERT_TRUE(eventually([&] { return arriving.isWaiting(); }));
  arriving.cancelReads();
  reader.join();
  lengthWaiter.join();
  EXPECT_EQ(status, ReadStatus::Cancelled);
  EXPECT_EQ(length, -1);
  out.write(0, pattern(10));
  char byte = 0;
  std::size_t got = 0;
  EXPECT_EQ(arriving.read(0, &byte, 1, got), ReadStatus::Cancelled);
  EXPECT_FALSE(arriving.isWaiting());
}

// The length is known once the answer says it; a whole download of
// unknown length ends where its bytes end.
TEST(ArrivingFile, TheLengthComesFromTheAnswerOrTheEnd) {
  TempDir dir;
  const std::string path = dir.slashed() + "t.mp3.tempfile";
  {
    ArrivingFile arriving(wide(path));
    EXPECT_EQ(arriving.length(), -1);
    std::int64_t length = 0;
    std::thread waiter([&] { length = arriving.waitForLength(); });
    arriving.setLength(1234);
    waiter.join();
    EXPECT_EQ(length, 1234);
  }
  {
    ArrivingFile arriving(wide(path));
    Writer out(arriving, path);
    out.write(0, pattern(700));
    out.close();
    arriving.finished(true, "");
    EXPECT_EQ(arriving.waitForLength(), 700);
    ReadStatus last = ReadStatus::Data;
    EXPECT_EQ(readToEnd(arriving, 0, 100, last).size(), 700u);
    EXPECT_EQ(last, ReadStatus::End);
  }
}

// The download moves its file into place while a reader holds it: the
// reader reads on from the same file, and the temporary path is free.
TEST(ArrivingFile, TheMoveIntoPlaceLeavesTheReaderReading) {
  TempDir dir;
  const std::string path = dir.slashed() + "t.mp3.tempfile";
  const std::string destination = dir.slashed() + "t.mp3";
  ArrivingFile arriving(wide(path));
  const std::string content = pattern(40000);
  Writer out(arriving, path);
  arriving.setLength(40000);
  out.write(0, content.substr(0, 1000));
  std::vector<char> buffer(1000);
  std::size_t got = 0;
  ASSERT_EQ(arriving.read(0, buffer.data(), buffer.size(), got), ReadStatus::Data);
  out.write(1000, content.substr(1000));
  out.close();
  ASSERT_EQ(velvo_platform::moveFileReplacing(wide(path), wide(destination)), velvo_platform::FileError::None);
  arriving.finished(true, "");
  EXPECT_FALSE(std::filesystem::exists(path));
  ReadStatus last = ReadStatus::Data;
  EXPECT_TRUE(readToEnd(arriving, 0, 8192, last) == content);
  EXPECT_EQ(last, ReadStatus::End);
}

// Two readers at once, one from the start and one from the middle, both
// get their bytes while the writer writes.
TEST(ArrivingFile, TwoReadersAtOnce) {
  TempDir dir;
  const std::string path = dir.slashed() + "t.mp3.tempfile";
  ArrivingFile arriving(wide(path));
  const std::string content = pattern(120000);
  std::thread writer([&] {
    Writer out(arriving, path);
    arriving.setLength(120000);
    for (std::size_t at = 0; at < content.size(); at += 3000) out.write(static_cast<std::int64_t>(at), content.substr(at, 3000));
    arriving.finished(true, "");
  });
  ReadStatus firstLast = ReadStatus::Data;
  ReadStatus secondLast = ReadStatus::Data;
  std::string first;
  std::string second;
  std::thread other([&] { second = readToEnd(arriving, 60000, 5000, secondLast); });
  first = readToEnd(arriving, 0, 2000, firstLast);
  other.join();
  writer.join();
  EXPECT_TRUE(first == content);
  EXPECT_TRUE(second == content.substr(60000));
  EXPECT_EQ(firstLast, ReadStatus::End);
  EXPECT_EQ(secondLast, ReadStatus::End);
}

// A reader that ran dry waits once for a margin: the wait ends when that
// many bytes are there (or the length ends them), not at the first piece;
// a hurry ends it with what is there, or Cancelled when nothing is.
TEST(ArrivingFile, AWaitForAMarginEndsOnceTheMarginIsThere) {
  TempDir dir;
  const std::string path = dir.slashed() + "t.mp3.tempfile";
  ArrivingFile arriving(wide(path));
  std::atomic<int> waits{0};
  arriving.setWaitingObserver([&](bool waiting) {
    if (waiting) ++waits;
  });
  Writer out(arriving, path);
  arriving.setLength(10000);
  std::atomic<bool> done{false};
  ReadStatus status = ReadStatus::Failed;
  std::thread waiter([&] {
    status = arriving.waitForBytes(1000, 6000, nullptr);
    done = true;
  });
  ASSERT_TRUE(eventually([&] { return arriving.isWaiting(); }));
  out.write(0, pattern(3000));
  out.write(3000, pattern(3000));
  EXPECT_FALSE(done.load()) << "5,000 of the 6,000 bytes wanted";
  EXPECT_TRUE(arriving.isWaiting());
  out.write(6000, pattern(1000));
  waiter.join();
  EXPECT_EQ(status, ReadStatus::Data);
  EXPECT_EQ(waits.load(), 1);
  // Near the end, the length is the margin.
  EXPECT_EQ(arriving.waitForBytes(9000, 6000, [] { return true; }), ReadStatus::Cancelled);
  out.write(7000, pattern(3000));
  EXPECT_EQ(arriving.waitForBytes(9000, 6000, nullptr), ReadStatus::Data);
  EXPECT_EQ(arriving.waitForBytes(10000, 1, nullptr), ReadStatus::End);

  // A hurry with some bytes there: Data at once.
  ArrivingFile other(wide(dir.slashed() + "u.mp3.tempfile"));
  Writer second(other, dir.slashed() + "u.mp3.tempfile");
  other.setLength(10000);
  second.write(0, pattern(10));
  std::atomic<bool> hurry{false};
  ReadStatus hurried = ReadStatus::Failed;
  std::thread late([&] { hurried = other.waitForBytes(0, 5000, [&] { return hurry.load(); }); });
  ASSERT_TRUE(eventually([&] { return other.isWaiting(); }));
  hurry = true;
  late.join();
  EXPECT_EQ(hurried, ReadStatus::Data);
}

}  // namespace
