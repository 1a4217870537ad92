// The music folder's index: a list kept while the folder is unchanged, read
// again after any change to its entries, whoever made it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "cache/CachePath.h"
#include "cache/CachedTrack.h"
#include "cache/TrackIndex.h"
#include "support/Eventually.h"
#include "support/TempDir.h"

namespace {

using velvo_test::TempDir;
using velvo_test::writeFile;
namespace fs = std::filesystem;

class TrackIndex : public ::testing::Test {
 protected:
  void SetUp() override {
    previous = velvo_cache::musicDirectory();
    velvo_cache::setMusicDirectory(cache.slashed());
    // Short enough for a test to wait for, far longer than a clock tick.
    velvo_cache::setTrackIndexSettleTime(std::chrono::milliseconds(100));
  }
  void TearDown() override {
    velvo_cache::setTrackIndexSettleTime(std::chrono::seconds(2));
    velvo_cache::setMusicDirectory(previous);
  }

  // Waits until the folder's list is kept: two answers in a row without a
  // listing between them.
  bool settled() {
    return velvo_test::eventually(
        [] {
          velvo_cache::tracksInMusicFolder();
          const auto before = velvo_cache::trackIndexListings();
          velvo_cache::tracksInMusicFolder();
          return velvo_cache::trackIndexListings() == before;
        },
        std::chrono::minutes(1));
  }

  static velvo_cache::TrackKeys keys(std::initializer_list<std::pair<std::int64_t, const char*>> list) {
    velvo_cache::TrackKeys out;
    for (const auto& [id, format] : list) out.emplace(id, format);
    return out;
  }

  TempDir cache;
  std::string previous;
};

TEST_F(TrackIndex, AnUnchangedFolderIsListedOnceForManyAnswers) {
  writeFile(cache.path() / "1.mp3", "x");
  writeFile(cache.path() / "2.wav", "x");
  ASSERT_TRUE(settled());
  const auto before = velvo_cache::trackIndexListings();
  for (int i = 0; i < 50; ++i) {
    velvo_cache::CachedTracksNow now;
    EXPECT_TRUE(now.contains(1, "mp3"));
    EXPECT_TRUE(now.contains(2, "wav"));
    EXPECT_FALSE(now.contains(3, "mp3"));
  }
  EXPECT_EQ(velvo_cache::trackIndexListings(), before);
}

// Each change to the folder's entries, as another process would make it,
// shows in the next answer after a kept list.
TEST_F(TrackIndex, EveryChangeOfEntriesShowsInTheNextAnswer) {
  const struct {
    const char* name;
    std::function<void(const fs::path&)> change;
    velvo_cache::TrackKeys expected;
  } cases[] = {
      {"a track added", [](const fs::path& d) { writeFile(d / "3.flac", "x"); },
       keys({{1, "mp3"}, {2, "wav"}, {3, "flac"}})},
      {"a track removed", [](const fs::path& d) { fs::remove(d / "1.mp3"); }, keys({{2, "wav"}})},
      {"a track renamed", [](const fs::path& d) { fs::rename(d / "2.wav", d / "4.wav"); },
       keys({{1, "mp3"}, {4, "wav"}})},
      {"a temporary file moved into place",
       [](const fs::path& d) {
         writeFile(d / "5.mp3.tempfile", "x");
         fs::rename(d / "5.mp3.tempfile", d / "5.mp3");
       },
       keys({{1, "mp3"}, {2, "wav"}, {5, "mp3"}})},
      {"a track replaced by a folder",
       [](const fs::path& d) {
         fs::remove(d / "1.mp3");
         fs::create_directory(d / "1.mp3");
       },
       keys({{2, "wav"}})},
      {"a file that is no track", [](const fs::path& d) { writeFile(d / "6.mp3.lock", "x"); },
       keys({{1, "mp3"}, {2, "wav"}})},
  };
  for (const auto& c : cases) {
    TempDir folder;
    velvo_cache::setMusicDirectory(folder.slashed());
    writeFile(folder.path() / "1.mp3", "x");
    writeFile(folder.path() / "2.wav", "x");
    ASSERT_TRUE(settled()) << c.name;
    EXPECT_EQ(*velvo_cache::tracksInMusicFolder(), keys({{1, "mp3"}, {2, "wav"}})) << c.name;
    c.change(folder.path());
    EXPECT_EQ(*velvo_cache::tracksInMusicFolder(), c.expected) << c.name;
    // And it is kept in turn once the folder settles again.
    ASSERT_TRUE(settled()) << c.name;
    EXPECT_EQ(*velvo_cache::tracksInMusicFolder(), c.expected) << c.name;
  }
}

// A folder removed and made again holds other entries; so does another
// music directory.
TEST_F(TrackIndex, AFolderMadeAgainOrAnotherFolderIsListedAfresh) {
  writeFile(cache.path() / "1.mp3", "x");
  ASSERT_TRUE(settled());
  fs::remove_all(cache.path());
  EXPECT_TRUE(velvo_cache::tracksInMusicFolder()->empty());
  fs::create_directories(cache.path());
  writeFile(cache.path() / "2.mp3", "x");
  EXPECT_EQ(*velvo_cache::tracksInMusicFolder(), keys({{2, "mp3"}}));

  TempDir other;
  writeFile(other.path() / "9.wav", "x");
  velvo_cache::setMusicDirectory(other.slashed());
  EXPECT_EQ(*velvo_cache::tracksInMusicFolder(), keys({{9, "wav"}}));
  velvo_cache::setMusicDirectory("");
  EXPECT_TRUE(velvo_cache::tracksInMusicFolder()->empty());
}

// Changes in quick succession, at the default settle time, before any list
// could be kept: every answer still tells the folder as it is.
TEST_F(TrackIndex, ChangesInQuickSuccessionAreNeverMissed) {
  velvo_cache::setTrackIndexSettleTime(std::chrono::seconds(2));
  for (int i = 0; i < 20; ++i) {
    writeFile(cache.path() / (std::to_string(i) + ".mp3"), "x");
    EXPECT_EQ(velvo_cache::tracksInMusicFolder()->count({i, "mp3"}), 1u) << i;
    if (i > 0) fs::remove(cache.path() / (std::to_string(i - 1) + ".mp3"));
    EXPECT_EQ(velvo_cache::tracksInMusicFolder()->size(), 1u) << i;
  }
}

}  // namespace
