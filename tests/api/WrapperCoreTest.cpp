/*
 * Tests how the process-wide work directory becomes a music directory and how cache files are
 * named and found in it. setWorkDirectory stores the directory, Create makes the music directory
 * and moves the cache paths to it, and cacheFilePath and localMusicPath then read from there, so a
 * test that needs a cache sets the directory before it creates a wrapper. The stored directory
 * outlives a test: cases that need it unset run in a child process, and the others that read it
 * set their own value first. Expected paths are built by a helper here, apart from the code under
 * test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <velvomusic/api/VelvoMusicWrapper.h>

#include "api/VelvoMusicWrapperImpl.h"
#include "support/TempDir.h"

namespace {

using velvo_test::kSeparator;
using velvo_test::TempDir;

// `directory` as the work directory rule stores it: the platform's
// separator after it unless it ends in one already (Windows: a backslash,
// after a slash too), then "music" and the separator.
std::string music(const std::string& directory, bool endsInSeparator) {
  // Where the separator is a slash, "/srv/app" with false gives "/srv/app/music/", and
  // "/srv/second/" with true gives "/srv/second/music/" with no doubled slash.
  return directory + (endsInSeparator ? "" : kSeparator) + "music" + kSeparator;
}

// Runs `check` in a fresh copy of the test program, where no test has set
// the process-wide work directory yet.
template <typename Check>
void inFreshProcess(Check check) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A failed expectation in the child does not count in the parent, so the child turns HasFailure
  // into exit status 1 and the parent accepts 0 alone. The empty pattern matches whatever the
  // child prints.
  EXPECT_EXIT(
      {
        check();
        std::exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

// Switches the current directory for one test.
class CurrentDirectory {
 public:
  explicit CurrentDirectory(const std::filesystem::path& dir)
      : previous(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~CurrentDirectory() { std::filesystem::current_path(previous); }

 private:
  std::filesystem::path previous;
};

TEST(WorkDirectory, IsEmptyBeforeAnyCallAndKeptOnEmptyArgument) {
  inFreshProcess([] {
    EXPECT_EQ(VelvoMusicWrapper::workDirectory(), "");
    // An empty argument must not become a bare "music" directory when nothing is stored, nor wipe
    // the stored one further down.
    VelvoMusicWrapper::setWorkDirectory("");
    EXPECT_EQ(VelvoMusicWrapper::workDirectory(), "");
    VelvoMusicWrapper::setWorkDirectory("/srv/app");
    VelvoMusicWrapper::setWorkDirectory("");
    EXPECT_EQ(VelvoMusicWrapper::workDirectory(), music("/srv/app", false));
  });
}

// A NUL would cut the directory short where its paths meet the system.
TEST(WorkDirectory, ADirectoryWithAnEmbeddedNulIsIgnored) {
  using namespace std::string_literals;
  VelvoMusicWrapper::setWorkDirectory("/srv/kept");
  // The s suffix keeps the whole length, NUL included. As a plain literal the text would end at
  // the NUL and arrive as the valid directory "/srv/cut".
  VelvoMusicWrapper::setWorkDirectory("/srv/cut\0/elsewhere"s);
  EXPECT_EQ(VelvoMusicWrapper::workDirectory(), music("/srv/kept", false));
}

TEST(WorkDirectory, EachCallStartsFromItsOwnArgument) {
  VelvoMusicWrapper::setWorkDirectory("/srv/first");
  VelvoMusicWrapper::setWorkDirectory("/srv/second/");
  EXPECT_EQ(VelvoMusicWrapper::workDirectory(), music("/srv/second/", true));
}

TEST(Wrapper, DestroyIgnoresNull) { VelvoMusicWrapper::Destroy(nullptr); }

TEST(Wrapper, CreateMakesTheMusicDirectory) {
  TempDir dir;
  VelvoMusicWrapper::setWorkDirectory(dir.text());
  VelvoMusicWrapper* wrapper = VelvoMusicWrapper::Create();
  ASSERT_NE(wrapper, nullptr);
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "music"));
  VelvoMusicWrapper::Destroy(wrapper);
}

TEST(Wrapper, CreatesTheMusicDirectoryUnderANonAsciiParent) {
  TempDir dir;
  // Nothing has made this parent yet, so Create has two levels to make. The name is UTF-8 given as
  // byte escapes, which keeps it independent of the source file's encoding.
  const std::string parent = dir.slashed() + "\xE9\x9F\xB3\xE4\xB9\x90\xE5\xBA\x93";
  VelvoMusicWrapper::setWorkDirectory(parent);
  VelvoMusicWrapper* wrapper = VelvoMusicWrapper::Create();
  const std::string cache = music(parent, false);
  EXPECT_TRUE(std::filesystem::is_directory(velvo_test::fromUtf8(cache)));

  velvo_test::writeFile(cache + "8.mp3", "x");
  EXPECT_EQ(wrapper->localMusicPath(8, "mp3"), cache + "8.mp3");
  VelvoMusicWrapper::Destroy(wrapper);
}

TEST(Wrapper, NamesCacheFilesByDecimalIdAndFormat) {
  TempDir dir;
  VelvoMusicWrapper::setWorkDirectory(dir.text());
  VelvoMusicWrapper* wrapper = VelvoMusicWrapper::Create();
  const std::string cache = music(dir.text(), false);
  // 9007199254740993 is 2^53 + 1, which a double rounds to 9007199254740992, so a detour through
  // floating point would show. The sign of -5 stays, and an empty format still leaves the dot, as
  // in "7.".
  struct {
    std::int64_t id;
    const char* format;
    std::string expected;
  } const cases[] = {
      {0, "mp3", cache + "0.mp3"},
      {-5, "mp3", cache + "-5.mp3"},
      {1024, "mp3", cache + "1024.mp3"},
      {9007199254740993LL, "wav", cache + "9007199254740993.wav"},
      {7, "", cache + "7."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VelvoMusicWrapperImpl::cacheFilePath(c.id, c.format), c.expected) << c.id;
  }
  VelvoMusicWrapper::Destroy(wrapper);
}

TEST(Wrapper, LocalMusicPathAppearsOnceTheFileExists) {
  TempDir dir;
  VelvoMusicWrapper::setWorkDirectory(dir.text());
  VelvoMusicWrapper* wrapper = VelvoMusicWrapper::Create();
  const std::string expected = music(dir.text(), false) + "5.mp3";

  EXPECT_EQ(wrapper->localMusicPath(5, "mp3"), "");
  velvo_test::writeFile(expected, "x");
  EXPECT_EQ(wrapper->localMusicPath(5, "mp3"), expected);
  EXPECT_EQ(wrapper->localMusicPath(5, "wav"), "");
  EXPECT_EQ(wrapper->localMusicPath(5, ""), "") << "the name ending in a full stop is absent";

  std::filesystem::create_directory(dir.path() / "music" / "6.mp3");
  EXPECT_EQ(wrapper->localMusicPath(6, "mp3"), "") << "a directory is no cached track";
  VelvoMusicWrapper::Destroy(wrapper);
}

TEST(Wrapper, CreatedBeforeAnyWorkDirectoryUsesTheCurrentDirectory) {
  TempDir dir;
  const std::string root = dir.text();
  inFreshProcess([&] {
    CurrentDirectory here(root);
    VelvoMusicWrapper* wrapper = VelvoMusicWrapper::Create();
    // With no work directory stored, the name has no "music" part in front. The system resolves it
    // against the current directory, which is why the 5.mp3 written below is found.
    EXPECT_EQ(VelvoMusicWrapperImpl::cacheFilePath(5, "mp3"), "5.mp3");
    EXPECT_EQ(wrapper->localMusicPath(5, "mp3"), "");
    velvo_test::writeFile("5.mp3", "x");
    EXPECT_EQ(wrapper->localMusicPath(5, "mp3"), "5.mp3");
    VelvoMusicWrapper::Destroy(wrapper);
  });
}

TEST(Wrapper, CachePathsFollowTheMostRecentCreate) {
  TempDir first;
  TempDir second;
  VelvoMusicWrapper::setWorkDirectory(first.text());
  VelvoMusicWrapper* a = VelvoMusicWrapper::Create();
  VelvoMusicWrapper::setWorkDirectory(second.text());
  EXPECT_EQ(VelvoMusicWrapperImpl::cacheFilePath(1, "mp3"), music(first.text(), false) + "1.mp3")
      << "setWorkDirectory alone does not move the cache";
  VelvoMusicWrapper* b = VelvoMusicWrapper::Create();
  EXPECT_EQ(VelvoMusicWrapperImpl::cacheFilePath(1, "mp3"), music(second.text(), false) + "1.mp3");
  VelvoMusicWrapper::Destroy(a);
  VelvoMusicWrapper::Destroy(b);
}

TEST(Wrapper, MusicDirectoryMayBeReadWhileAnotherWrapperIsCreated) {
  // Wrappers are created alternately on two work directories while worker
  // threads name a cache file: every name read must be whole, one of the
  // two, and the readers must have run while the directory changed.
  TempDir first;
  TempDir second;
  const std::string names[] = {music(first.text(), false) + "3.mp3", music(second.text(), false) + "3.mp3"};
  VelvoMusicWrapper::setWorkDirectory(first.text());
  // The readers must start with one of the two names in place; a directory left by an earlier test
  // would be counted as malformed.
  VelvoMusicWrapper::Destroy(VelvoMusicWrapper::Create());

  constexpr int kReaders = 4;
  std::atomic<int> ready{0};
  std::atomic<bool> done{false};
  std::atomic<int> reads{0};
  std::atomic<int> seenSecond{0};
  std::atomic<int> malformed{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < kReaders; ++t) {
    readers.emplace_back([&] {
      ++ready;
      while (!done) {
        const std::string path = VelvoMusicWrapperImpl::cacheFilePath(3, "mp3");
        ++reads;
        if (path == names[1]) {
          ++seenSecond;
        } else if (path != names[0]) {
          ++malformed;
        }
      }
    });
  }
  while (ready.load() < kReaders) std::this_thread::yield();
  // At least 20 creations; more, up to a bound, until a reader has caught
  // the second directory, so a busy machine cannot fail the test.
  for (int i = 0; i < 20 || (seenSecond.load() == 0 && i < 2000); ++i) {
    VelvoMusicWrapper::setWorkDirectory((i % 2 == 0 ? second : first).text());
    VelvoMusicWrapper::Destroy(VelvoMusicWrapper::Create());
  }
  // The loop may end on either directory: after round 19 it is the first, after round 20 the
  // second. One more Create on the first makes the last check certain.
  VelvoMusicWrapper::setWorkDirectory(first.text());
  VelvoMusicWrapper::Destroy(VelvoMusicWrapper::Create());
  done = true;
  // The readers use this test's locals by reference, so they are joined before the locals go and
  // before the counters are read. No fatal assertion stands in between, as it would leave with
  // threads still running.
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(malformed.load(), 0);
  EXPECT_GT(reads.load(), 0);
  EXPECT_GT(seenSecond.load(), 0) << "the readers saw the directory change";
  EXPECT_EQ(VelvoMusicWrapperImpl::cacheFilePath(3, "mp3"), names[0]) << "the last Create wins";
}

}  // namespace
