// The cache operations of VelvoMusicWrapper against real files: what counts
// as a cached track, what removal and clearing keep, and the size limit
// applied after downloads from a local gateway (the key pair comes from
// CTest, the gateway's address is set before the first request).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include <velvomusic/api/ResultCodes.h>
#include <velvomusic/api/VelvoMusicWrapper.h>
#include <velvomusic/host/StringConvert.h>

#include "WrapperServiceSupport.h"
#include "platform/FileLock.h"
#include "support/Environment.h"
#include "support/MusicGatewayFixture.h"
#include "support/Mp3Tone.h"
#include "support/ProgramGateway.h"
#include "support/StrayEntry.h"
#include "support/TempDir.h"
#include "support/WavWriter.h"

namespace {

namespace fs = std::filesystem;
using velvo_test::DownloadReports;
using velvo_test::MusicGatewayFixture;
using velvo_test::TempDir;

const char kDownloadPath[] = "/music/api/resMusic/download";

MusicGatewayFixture* gateway = nullptr;
const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new velvo_test::ProgramGateway(&gateway));

// Holds the lock file of a cache file as a download of another process
// does: a lock of its own on the same file.
velvo_platform::FileLock downloadElsewhere(const fs::path& cacheFile) {
  return velvo_platform::FileLock(util::stringToWString(velvo_test::utf8(cacheFile) + ".lock"),
                                  velvo_platform::FileLock::Wait::NotAtAll);
}

class WrapperCache : public velvo_test::WrapperInWorkDirectory {
 protected:
  void SetUp() override {
    WrapperInWorkDirectory::SetUp();
    // The download endpoint answers with the address of "<id>.wav".
    gateway->setResponder(kDownloadPath, [](const std::string& body) {
      const auto start = body.find("\"resourceId\":\"") + 14;
      const std::string id = body.substr(start, body.find('"', start) - start);
      return MusicGatewayFixture::Answer{
          200, R"({"code":200,"data":{"downloadUrl":")" + gateway->fileUrl(id + ".wav") + R"("}})",
          std::chrono::milliseconds(0)};
    });
  }
  void TearDown() override {
    VelvoMusicWrapper::setCacheLimit(0);
    WrapperInWorkDirectory::TearDown();
  }

  // A cache file of `bytes` bytes, last used `age` ago.
  fs::path cached(const std::string& name, std::size_t bytes, std::chrono::hours age) {
    const fs::path path = music / name;
    velvo_test::writeFile(path, std::string(bytes, 'x'));
    fs::last_write_time(path, fs::last_write_time(path) - age);
    return path;
  }
  // A playable cache file, last used `age` ago.
  fs::path cachedTone(const std::string& name, std::chrono::hours age) {
    const fs::path path = music / name;
    velvo_test::writeWavTone(path, 1.0);
    fs::last_write_time(path, fs::last_write_time(path) - age);
    return path;
  }

  std::set<std::string> filesInMusic() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(music)) names.insert(velvo_test::utf8(entry.path().filename()));
    return names;
  }

  bool download(std::int64_t id) {
    DownloadReports reports;
    wrapper->downloadMusic("", id, 0, "wav", "", reports.progress(), reports.complete());
    return reports.waitFor(1) && reports.only().success;
  }
};

// Only the names the cache path rule makes are tracks, most recently used
// first, with their sizes and times; the rest of the folder is left out.
TEST_F(WrapperCache, ListsOnlyTheTracksTheNamingRuleMakes) {
  cached("5.mp3", 10, std::chrono::hours(3));
  cached("12.wav", 20, std::chrono::hours(1));
  cached("-3.ogg", 30, std::chrono::hours(2));
#if !defined(_WIN32)
  cached("0.", 4, std::chrono::hours(4));  // the rule with an empty format (Windows drops a final ".")
#endif
  for (const char* other : {"007.wav", "-0.wav", "5.mp3.tempfile", "5.mp3.lock", "notes.txt", "x.mp3",
                            "5.m-p3", ".mp3", "99999999999999999999.mp3", "+5.mp3", " 5.mp3", "5x.mp3",
                            "-.mp3"}) {
    velvo_test::writeFile(music / other, "not a track");
  }
  fs::create_directory(music / "9.mp3");
  std::error_code linked;
  fs::create_symlink(music / "5.mp3", music / "8.mp3", linked);

  const struct {
    std::int64_t id;
    const char* format;
    std::int64_t bytes;
  } expected[] = {
      {12, "wav", 20}, {-3, "ogg", 30}, {5, "mp3", 10},
#if !defined(_WIN32)
      {0, "", 4},
#endif
  };
  const std::vector<CachedMusic> tracks = VelvoMusicWrapper::cachedMusic();
  ASSERT_EQ(tracks.size(), std::size(expected));
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    EXPECT_EQ(tracks[i].id, expected[i].id) << i;
    EXPECT_EQ(tracks[i].format, expected[i].format) << i;
    EXPECT_EQ(tracks[i].bytes, expected[i].bytes) << i;
    EXPECT_EQ(tracks[i].path, velvo_test::utf8(music / (std::to_string(expected[i].id) + "." + expected[i].format)))
        << i;
  }
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch()).count();
  EXPECT_NEAR(static_cast<double>(tracks[0].lastUsed), static_cast<double>(now - 3600), 120.0);
  std::int64_t total = 0;
  for (const auto& track : expected) total += track.bytes;
  EXPECT_EQ(VelvoMusicWrapper::cacheSize(), total);
}

// Removal answers false, removing nothing, for what it must keep or cannot
// name; a free track goes, and only it.
TEST_F(WrapperCache, RemovalKeepsThePlayingTrackAndOneBeingDownloaded) {
  cachedTone("1.wav", std::chrono::hours(1));
  cached("2.wav", 10, std::chrono::hours(1));
  cached("3.wav", 10, std::chrono::hours(1));
  velvo_test::writeFile(music / "outside", "x");
  ASSERT_EQ(wrapper->playMusic(1, "wav", nullptr), PlayResult::Started);
  const auto downloading = downloadElsewhere(music / "2.wav");
  ASSERT_TRUE(downloading.held());

  EXPECT_FALSE(VelvoMusicWrapper::removeCachedMusic(1, "wav")) << "playing";
  EXPECT_FALSE(VelvoMusicWrapper::removeCachedMusic(2, "wav")) << "being downloaded";
  EXPECT_FALSE(VelvoMusicWrapper::removeCachedMusic(4, "wav")) << "not cached";
  EXPECT_FALSE(VelvoMusicWrapper::removeCachedMusic(3, "wav/../../outside")) << "unsafe format";
  EXPECT_FALSE(VelvoMusicWrapper::removeCachedMusic(3, "")) << "another file";
  EXPECT_TRUE(VelvoMusicWrapper::removeCachedMusic(3, "wav"));
  EXPECT_FALSE(VelvoMusicWrapper::removeCachedMusic(3, "wav")) << "removed already";
  EXPECT_EQ(filesInMusic(), (std::set<std::string>{"1.wav", "2.wav", "2.wav.lock", "outside"}));

  EXPECT_TRUE(wrapper->stopMusic());
  EXPECT_TRUE(VelvoMusicWrapper::removeCachedMusic(1, "wav")) << "stopped";
}

// Clearing removes every track and temporary file that nothing uses, and
// the lock files a dead process left; it counts tracks and temporary files.
TEST_F(WrapperCache, ClearingKeepsWhatIsInUse) {
  cachedTone("1.wav", std::chrono::hours(1));
  cached("2.wav", 10, std::chrono::hours(1));
  cached("3.wav", 10, std::chrono::hours(1));
  cached("4.mp3", 10, std::chrono::hours(1));
  velvo_test::writeFile(music / "5.wav.tempfile", "interrupted");
  velvo_test::writeFile(music / "6.wav.tempfile", "being written");
  velvo_test::writeFile(music / "7.wav.lock", "");  // left by a process that died
  velvo_test::writeFile(music / "notes.txt", "mine");
  ASSERT_EQ(wrapper->playMusic(1, "wav", nullptr), PlayResult::Started);
  const auto track = downloadElsewhere(music / "2.wav");
  const auto temporary = downloadElsewhere(music / "6.wav");

  EXPECT_EQ(VelvoMusicWrapper::clearCache(), 3);
  EXPECT_EQ(filesInMusic(), (std::set<std::string>{"1.wav", "2.wav", "2.wav.lock", "6.wav.tempfile",
                                                   "6.wav.lock", "notes.txt"}));
  EXPECT_EQ(VelvoMusicWrapper::cachedMusic().size(), 2u);
}

// Something that is not a lock file where a download's lock file belongs
// (left there, or put there to hold the track hostage) is cleared out of
// the way and the download goes on; one that cannot be removed fails the
// download at once with its own code, fetching nothing.
TEST_F(WrapperCache, ADownloadClearsWhatStandsAtItsLockPath) {
  const fs::path tone = work.path() / "served.wav";
  velvo_test::writeWavTone(tone, 0.2);
  std::int64_t id = 40;
  for (const velvo_test::StrayCase& c : velvo_test::kStrayCases) {
    ++id;
    const std::string name = std::to_string(id) + ".wav";
    gateway->addFile(name, velvo_test::readFile(tone));
    const fs::path target = work.path() / ("target-" + std::to_string(id));
    if (!velvo_test::makeStray(c.kind, music / (name + ".lock"), target)) {
      std::cout << "[ note     ] this system cannot make " << c.name << "\n";
      continue;
    }
    DownloadReports reports;
    wrapper->downloadMusic("", id, 0, "wav", "", reports.progress(), reports.complete());
    ASSERT_TRUE(reports.waitFor(1)) << c.name;
    const auto outcome = reports.only();
    EXPECT_EQ(outcome.path, velvo_test::utf8(music / name)) << c.name;
    if (c.removable) {
      EXPECT_TRUE(outcome.success) << c.name;
      EXPECT_EQ(outcome.code, 0) << c.name;
      EXPECT_EQ(velvo_test::readFile(music / name), velvo_test::readFile(tone)) << c.name;
      EXPECT_FALSE(fs::exists(fs::symlink_status(music / (name + ".lock")))) << c.name;
    } else {
      EXPECT_FALSE(outcome.success) << c.name;
      EXPECT_EQ(outcome.code, velvomusic::codes::kLockUnusable) << c.name;
      EXPECT_FALSE(fs::exists(music / name)) << c.name;
      EXPECT_FALSE(fs::exists(music / (name + ".tempfile"))) << c.name;
    }
    if (c.kind == velvo_test::StrayKind::LinkToFile) {
      EXPECT_EQ(velvo_test::readFile(target), "the link's target");
    }
  }
}

// Clearing also takes away what stands where lock files belong, but never
// what a link points to, nor a folder with something in it.
TEST_F(WrapperCache, ClearingRemovesWhatStandsAtLockPaths) {
  std::set<std::string> kept{"notes"};
  velvo_test::writeFile(music / "notes", "mine");
  std::int64_t id = 60;
  std::vector<fs::path> linkedFiles;
  for (const velvo_test::StrayCase& c : velvo_test::kStrayCases) {
    const std::string name = std::to_string(++id) + ".wav.lock";
    const fs::path target = work.path() / ("target-" + std::to_string(id));
    if (!velvo_test::makeStray(c.kind, music / name, target)) continue;
    if (!c.removable) kept.insert(name);
    if (c.kind == velvo_test::StrayKind::LinkToFile) linkedFiles.push_back(target);
  }
  EXPECT_EQ(VelvoMusicWrapper::clearCache(), 0);
  EXPECT_EQ(filesInMusic(), kept);
  for (const fs::path& target : linkedFiles) EXPECT_EQ(velvo_test::readFile(target), "the link's target");
}

// After a download the least recently used tracks make room, never the one
// just downloaded, the one playing or one being downloaded; a play counts
// as a use. Without a limit nothing goes.
TEST_F(WrapperCache, ALimitEvictsTheLeastRecentlyUsedAfterADownload) {
  const fs::path tone = work.path() / "served.wav";
  velvo_test::writeWavTone(tone, 1.0);
  const std::string served = velvo_test::readFile(tone);
  const auto size = static_cast<std::int64_t>(served.size());
  for (const char* name : {"31.wav", "32.wav"}) gateway->addFile(name, served);

  cachedTone("10.wav", std::chrono::hours(50));  // the oldest, but it will play
  cached("11.wav", 1000, std::chrono::hours(40));
  cached("12.wav", 1000, std::chrono::hours(30));  // being downloaded elsewhere
  cached("13.wav", 1000, std::chrono::hours(20));
  cached("14.wav", 1000, std::chrono::hours(10));
  ASSERT_TRUE(download(31));
  EXPECT_EQ(VelvoMusicWrapper::cachedMusic().size(), 6u) << "no limit";

  ASSERT_EQ(wrapper->playMusic(10, "wav", nullptr), PlayResult::Started);
  const auto tenth = VelvoMusicWrapper::cachedMusic().front();
  EXPECT_EQ(tenth.id, 10) << "played: the most recently used";
  const auto downloading = downloadElsewhere(music / "12.wav");
  ASSERT_TRUE(downloading.held());

  // Room for the two tones, 12 and one more of the small ones.
  VelvoMusicWrapper::setCacheLimit(fs::file_size(music / "10.wav") + 2 * size + 1000 + 1000);
  ASSERT_TRUE(download(32));
  std::set<std::int64_t> left;
  for (const CachedMusic& track : VelvoMusicWrapper::cachedMusic()) left.insert(track.id);
  EXPECT_EQ(left, (std::set<std::int64_t>{10, 12, 14, 31, 32}));
  EXPECT_LE(VelvoMusicWrapper::cacheSize(), static_cast<std::int64_t>(fs::file_size(music / "10.wav")) +
                                                2 * size + 2000);

  // A limit smaller than what must stay removes all else, and no more.
  VelvoMusicWrapper::setCacheLimit(1);
  ASSERT_TRUE(download(31));
  left.clear();
  for (const CachedMusic& track : VelvoMusicWrapper::cachedMusic()) left.insert(track.id);
  EXPECT_EQ(left, (std::set<std::int64_t>{10, 12, 31}));
}

// Windows refuses paths past MAX_PATH (260 characters) to a program that
// does not opt in: listing, recording a play, locking and removing take the
// extended-length form there, as the download does. (An MP3: Windows'
// waveaudio device opens no WAV at such a depth.)
TEST_F(WrapperCache, TheCacheCallsWorkPastTheWindowsLimit) {
  VelvoMusicWrapper::Destroy(wrapper);
  const fs::path deep = work.deepFolder();
  VelvoMusicWrapper::setWorkDirectory(velvo_test::utf8(deep) + velvo_test::kSeparator);
  wrapper = VelvoMusicWrapper::Create();
  music = deep / "music";
  ASSERT_TRUE(fs::is_directory(music)) << "made by Create";
  ASSERT_TRUE(velvo_test::copyMp3Tone(music / "1.mp3"));
  fs::last_write_time(music / "1.mp3", fs::last_write_time(music / "1.mp3") - std::chrono::hours(5));
  cached("2.wav", 10, std::chrono::hours(1));
  cached("3.wav", 10, std::chrono::hours(3));
  velvo_test::writeFile(music / "4.wav.tempfile", "interrupted");
  ASSERT_GT(velvo_test::utf8(music / "4.wav.tempfile").size(), 300u);

  EXPECT_EQ(VelvoMusicWrapper::cachedMusic().size(), 3u);
  ASSERT_EQ(wrapper->playMusic(1, "mp3", nullptr), PlayResult::Started);
  const std::vector<CachedMusic> tracks = VelvoMusicWrapper::cachedMusic();
  ASSERT_EQ(tracks.size(), 3u);
  EXPECT_EQ(tracks[0].id, 1) << "played: the most recently used";
  EXPECT_TRUE(wrapper->stopMusic());

  // Checked file by file: the C++ runtime of the Windows build lists no
  // folder this deep.
  EXPECT_TRUE(VelvoMusicWrapper::removeCachedMusic(3, "wav"));
  EXPECT_FALSE(fs::exists(music / "3.wav"));
  EXPECT_EQ(VelvoMusicWrapper::cachedMusic().size(), 2u);
  EXPECT_EQ(VelvoMusicWrapper::clearCache(), 3);
  EXPECT_TRUE(VelvoMusicWrapper::cachedMusic().empty());
  for (const char* name : {"1.mp3", "2.wav", "4.wav.tempfile", "1.mp3.lock", "2.wav.lock", "3.wav.lock",
                           "4.wav.lock"}) {
    EXPECT_FALSE(fs::exists(music / name)) << name;
  }
}

}  // namespace
