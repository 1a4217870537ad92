// The header-only C++ face over the C interface, as a host of another
// toolchain compiles it: the class's records and callables (in namespace
// velvomusic) come back whole from the C records, each callable is let go
// once the library is done with it, also one that throws.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <string>
#include <vector>

#include <velvomusic/velvomusic.hpp>

#include "support/MusicGatewayFixture.h"
#include "support/ProgramGateway.h"
#include "support/TempDir.h"
#include "support/Waiter.h"
#include "support/WavWriter.h"

namespace {

using velvo_test::MusicGatewayFixture;
using velvo_test::TempDir;
using velvomusic::CachedMusic;
using velvomusic::CallReport;
using velvomusic::CallReportCallback;
using velvomusic::CodeContext;
using velvomusic::LogCallback;
using velvomusic::LogLevel;
using velvomusic::GatewayConfig;
using velvomusic::GatewayFileResult;
using velvomusic::GatewayInfo;
using velvomusic::GatewaySource;
using velvomusic::InspireItem;
using velvomusic::MusicItem;
using velvomusic::MusicSearchParams;
using velvomusic::PlaybackState;
using velvomusic::PlaybackStateCallback;
using velvomusic::PlayResult;
using velvomusic::c::Wrapper;

// The environment below is given the address of this pointer, and the tests dereference it without
// a null check, so it has to be filled before the first test body runs.
MusicGatewayFixture* gateway = nullptr;
// googletest takes ownership of the environment, so nothing here deletes it. The variable is there
// to run the registration during static initialisation, ahead of the tests.
const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new velvo_test::ProgramGateway(&gateway));

// Each test gets a new fixture object and so a fresh directory and wrapper. The static calls on
// Wrapper are different: what they set outlives the fixture and is seen by the tests that run
// later.
class CppFace : public ::testing::Test {
 protected:
  void SetUp() override {
    // Moves the cache to this test's own directory before a wrapper exists. Without it, tracks
    // stored by an earlier test could be found, and counts such as the single entry expected from
    // cachedMusic() would depend on the order of tests.
    Wrapper::setWorkDirectory(work.slashed());
    wrapper = std::make_unique<Wrapper>();
    ASSERT_TRUE(wrapper->valid());
  }
  // Waits until the library holds no copy of the callables that `token`
  // was captured in.
  static bool letGo(const std::shared_ptr<int>& token) {
    // A callable signals its waiter while it is still running, so the library's copy is destroyed
    // some time after the test wakes; hence the polling. 6000 rounds of 10 ms give up after about
    // 60 seconds.
    for (int i = 0; i < 6000 && token.use_count() > 1; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Reads the count again instead of judging by the loop counter, so a release during the last
    // sleep still passes. A count of 1 is the test's own token.
    return token.use_count() == 1;
  }

  // Declared before the wrapper because members are destroyed in reverse order: the wrapper goes
  // first, while the directory it works in still exists.
  TempDir work;
  std::unique_ptr<Wrapper> wrapper;
};

TEST_F(CppFace, SearchAnswerComesBackAsTheClasssRecords) {
  // One byte is enough to make track 11 count as cached: the answer below names id 11 and format
  // mp3, which gives music/11.mp3, and the cached flag is checked at the end.
  velvo_test::writeFile(work.path() / "music" / "11.mp3", "x");
  // The total of 9 differs from the single record sent, so a face that passed the length of the
  // list as the total would fail.
  gateway->setAnswer("/music/api/resMusic/searchMusic", 200,
                     R"({"code":200,"data":{"total":9,"musics":[{"id":11,"resId":"r11","duration":30,
      "displayTitle":"Rain","displayTitleCn":"\u96e8","assetFormat":"mp3","displayArtistFullname":"A",
      "originalResourceReleaseDate":"2020","ossPreview":"p","ossMp3":"m","ossWaveJpg":"w",
      "bpm":120,"size":3,"hz":44100,"musicType":2,
      "genres":[{"code":"g","count":2,"name":"Pop"}],"keywords":[{"code":"k","count":1,"name":"Wet"}],
      "moods":[{"code":"m","count":5,"name":"Calm"},{"code":"n","count":6,"name":"Sad"}]}]}})");
  // Captured by value in the callable, so every living copy of the callable adds one to the use
  // count. That is how letGo can see whether the library still holds one.
  auto token = std::make_shared<int>(0);
  velvo_test::Waiter answered;
  std::vector<MusicItem> got;
  int total = 0;
  MusicSearchParams params;
  params.page = 1;
  params.perpage = 1;
  params.desc = true;
  ASSERT_EQ(wrapper->searchMusic(params,
                                 [&, token](bool success, int code, int answerTotal,
                                            const std::vector<MusicItem>& musics) {
                                   EXPECT_TRUE(success);
                                   EXPECT_EQ(code, 200);
                                   total = answerTotal;
                                   got = musics;
                                   // Signals last, after the results are stored, so the test reads
                                   // them only once they are complete.
                                   answered.arrive();
                                 }),
            VELVO_ACCEPTED);
  ASSERT_TRUE(answered.waitFor(1));
  ASSERT_TRUE(letGo(token));
  EXPECT_EQ(total, 9);
  ASSERT_EQ(got.size(), 1u);
  const MusicItem& item = got[0];
  EXPECT_EQ(item.id, 11);
  EXPECT_EQ(item.resId, "r11");
  EXPECT_EQ(item.duration, 30);
  EXPECT_EQ(item.displayTitle, "Rain");
  // The UTF-8 form of U+96E8, which the answer gives as a JSON escape: 0x96E8 splits into the
  // bytes E9 9B A8.
  EXPECT_EQ(item.displayTitleCn, "\xE9\x9B\xA8");
  EXPECT_EQ(item.assetFormat, "mp3");
  EXPECT_EQ(item.displayArtistFullname, "A");
  EXPECT_EQ(item.originalResourceReleaseDate, "2020");
  // Joining the three one-letter values checks each field in its place: had the first two been
  // swapped, the result would be "mpw".
  EXPECT_EQ(item.ossPreview + item.ossMp3 + item.ossWaveJpg, "pmw");
  EXPECT_EQ(item.bpm, 120);
  EXPECT_EQ(item.size, 3);
  EXPECT_EQ(item.hz, 44100);
  EXPECT_EQ(item.musicType, 2);
  ASSERT_EQ(item.genres.size(), 1u);
  EXPECT_EQ(item.genres[0].code + item.genres[0].name + std::to_string(item.genres[0].count), "gPop2");
  ASSERT_EQ(item.keywords.size(), 1u);
  EXPECT_EQ(item.keywords[0].name, "Wet");
  ASSERT_EQ(item.moods.size(), 2u);
  // Looks at the second of two moods, so an array that repeated its first element ("Calm5") would
  // be noticed.
  EXPECT_EQ(item.moods[1].name + std::to_string(item.moods[1].count), "Sad6");
  EXPECT_TRUE(item.cached);
  // Numbers and flags travel as JSON strings, the keys are in alphabetical order, and parameters
  // left at their defaults are not sent. The comparison is exact, down to the closing newline.
  EXPECT_EQ(gateway->serviceRequests().back().body, "{\"desc\":\"true\",\"page\":\"1\",\"perpage\":\"1\"}\n");
}

TEST_F(CppFace, ThrowingCallableIsLetGo) {
  gateway->setAnswer("/music/api/resMusic/searchInspire", 200,
                     R"({"code":200,"data":{"total":1,"inspires":[{"id":5,"title":"T","tags":[{"name":"x"}]}]}})");
  auto token = std::make_shared<int>(0);
  velvo_test::Waiter called;
  std::vector<InspireItem> got;
  ASSERT_EQ(wrapper->searchInspire(1, 1, "", "",
                                   [&, token](bool, int, int, const std::vector<InspireItem>& inspires) {
                                     got = inspires;
                                     // Has to come before the throw; nothing after the throw runs,
                                     // and the wait below would then time out.
                                     called.arrive();
                                     // The exception must be caught before it gets back into the
                                     // library: it would otherwise cross the C interface, and one
                                     // that leaves a thread's function ends the process. The letGo
                                     // below shows that this path releases the callable too.
                                     throw std::runtime_error("host fault");
                                   }),
            VELVO_ACCEPTED);
  ASSERT_TRUE(called.waitFor(1));
  ASSERT_TRUE(letGo(token));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].title, "T");
  ASSERT_EQ(got[0].tags.size(), 1u);
  EXPECT_EQ(got[0].tags[0].name, "x");
}

TEST_F(CppFace, DownloadAndCacheCallsReachTheSameCache) {
  velvo_test::writeWavTone(work.path() / "served.wav", 0.3);
  const std::string content = velvo_test::readFile(work.path() / "served.wav");
  gateway->addFile("21.wav", content);
  // The download takes two steps: this answer supplies the address, and the file itself is then
  // fetched from the same local gateway.
  gateway->setAnswer("/music/api/resMusic/download", 200,
                     R"({"code":200,"data":{"downloadId":1,"downloadUrl":")" + gateway->fileUrl("21.wav") + R"("}})");
  auto token = std::make_shared<int>(0);
  velvo_test::Waiter done;
  std::vector<int> percents;
  bool success = false;
  std::string path;
  ASSERT_EQ(wrapper->downloadMusic(
                "pin", 21, 0, "wav", "127.0.0.1",
                [&percents, token](std::int64_t, int percent) { percents.push_back(percent); },
                [&, token](std::int64_t id, bool ok, int, const std::string& file) {
                  EXPECT_EQ(id, 21);
                  success = ok;
                  path = file;
                  done.arrive();
                }),
            VELVO_ACCEPTED);
  ASSERT_TRUE(done.waitFor(1));
  ASSERT_TRUE(letGo(token));
  EXPECT_TRUE(success);
  ASSERT_FALSE(percents.empty());
  // Just the final value is fixed. How many reports come before it is left open.
  EXPECT_EQ(percents.back(), 100);
  EXPECT_EQ(wrapper->localMusicPath(21, "wav"), path);
  // A track that is not cached gives an empty path, not the path it would have.
  EXPECT_EQ(wrapper->localMusicPath(22, "wav"), "");
  const std::vector<CachedMusic> cached = Wrapper::cachedMusic();
  ASSERT_EQ(cached.size(), 1u);
  EXPECT_EQ(cached[0].path, path);
  EXPECT_EQ(cached[0].bytes, static_cast<std::int64_t>(content.size()));
  EXPECT_EQ(Wrapper::cacheSize(), static_cast<std::int64_t>(content.size()));
  // What is read back is not what was set: SetUp passes the directory itself, and the answer is
  // its "music" subdirectory with a closing separator.
  EXPECT_EQ(Wrapper::workDirectory(), work.slashed() + "music" + velvo_test::kSeparator);
  // The result is the number of tracks removed, here the one just downloaded.
  EXPECT_EQ(Wrapper::clearCache(), 1);
  EXPECT_TRUE(Wrapper::cachedMusic().empty());
}

// A text with an embedded NUL would reach the library cut short at the
// NUL; the face refuses it as the class refuses the text, never taking
// what comes before the NUL.
TEST_F(CppFace, TextsWithAnEmbeddedNulAreRefusedNotCut) {
  using namespace std::string_literals;
  // The s suffix keeps all 16 characters. Built from a plain literal, the string would end at the
  // NUL and hold just "wav", and the test would check nothing.
  const std::string escaping = "wav\0../../escape"s;
  // Track 23 is really cached as wav, so a format cut to "wav" would match it: it would play, its
  // path would be found and the removal would delete it. Each of those would fail a check below.
  velvo_test::writeWavTone(work.path() / "music" / "23.wav", 0.2);
  gateway->addFile("23.wav", "RIFF");
  gateway->setAnswer("/music/api/resMusic/download", 200,
                     R"({"code":200,"data":{"downloadUrl":")" + gateway->fileUrl("23.wav") + R"("}})");
  velvo_test::Waiter done;
  int code = 0;
  // A bad format is not refused by the return value: the call is accepted and the code arrives
  // through the callable. The bad texts further down differ, they return VELVO_INVALID_ARGUMENT at
  // once. The null progress callable is allowed.
  ASSERT_EQ(wrapper->downloadMusic("pin", 23, 0, escaping, "", nullptr,
                                   [&](std::int64_t, bool, int given, const std::string&) {
                                     code = given;
                                     done.arrive();
                                   }),
            VELVO_ACCEPTED);
  ASSERT_TRUE(done.waitFor(1));
  EXPECT_EQ(code, VELVO_UNSAFE_FORMAT) << "as the class answers such a format";
  EXPECT_EQ(wrapper->playMusic(23, escaping, nullptr), PlayResult::NotCached);
  EXPECT_EQ(wrapper->localMusicPath(23, escaping), "");
  EXPECT_FALSE(Wrapper::removeCachedMusic(23, escaping));
  EXPECT_EQ(wrapper->localMusicPath(23, "wav"), velvo_test::utf8(work.path() / "music" / "23.wav"))
      << "the cached track is untouched";

  auto token = std::make_shared<int>(0);
  MusicSearchParams params;
  params.phrase = "rain\0drop"s;
  EXPECT_EQ(wrapper->searchMusic(params, [token](bool, int, int, const std::vector<MusicItem>&) {}),
            VELVO_INVALID_ARGUMENT);
  // A NUL at the very end counts as embedded too: this string has 8 characters, and a cut would
  // lose nothing but the NUL.
  EXPECT_EQ(wrapper->searchInspire(1, 1, "", "1.2.3.4\0"s, [token](bool, int, int, const std::vector<InspireItem>&) {}),
            VELVO_INVALID_ARGUMENT);
  EXPECT_EQ(wrapper->downloadMusic("pin\0"s, 23, 0, "wav", "", nullptr,
                                   [token](std::int64_t, bool, int, const std::string&) {}),
            VELVO_INVALID_ARGUMENT);
  EXPECT_TRUE(letGo(token)) << "refused callables are let go of";

  // Kept for comparison, because gateway settings belong to the process and not to the fixture.
  const GatewayInfo before = Wrapper::gatewayInfo();
  GatewayConfig config;
  config.baseUrl = gateway->baseUrl();
  config.region = "cn-north-1";
  config.serviceName = "service";
  config.accessKeyId = "KEY";
  config.secretAccessKey = "SECRET\0tail"s;
  EXPECT_FALSE(Wrapper::configureGateway(config));
  // Restores a good secret so that the next refusal can be put down to baseUrl alone.
  config.secretAccessKey = "SECRET";
  // The part before the NUL is the gateway's own valid address, so a cut text would be accepted.
  config.baseUrl = gateway->baseUrl() + "\0http://elsewhere.invalid"s;
  EXPECT_FALSE(Wrapper::configureGateway(config));
  EXPECT_EQ(Wrapper::gatewayInfo().baseUrl, before.baseUrl) << "nothing taken";
  EXPECT_FALSE(Wrapper::configureGatewayFromFile(velvo_test::utf8(work.path() / "s.json") + "\0x"s).configured);

  const std::string directory = Wrapper::workDirectory();
  // The setter reports nothing, so the refusal shows only in the directory read back afterwards.
  Wrapper::setWorkDirectory(velvo_test::utf8(work.path() / "elsewhere") + "\0tail"s);
  EXPECT_EQ(Wrapper::workDirectory(), directory) << "ignored as the class ignores it";
}

TEST_F(CppFace, MovedWrapperOwnsTheHandleOnce) {
  velvo_music* handle = wrapper->handle();
  // A move hands over the same C handle instead of creating another. The moved-from wrapper is
  // used again below on purpose: being empty is a defined state of this class.
  Wrapper moved(std::move(*wrapper));
  EXPECT_FALSE(wrapper->valid());
  EXPECT_EQ(moved.handle(), handle);
  // Starts with a handle of its own, so the assignment has to replace a live one rather than fill
  // an empty wrapper.
  Wrapper other;
  other = std::move(moved);
  EXPECT_EQ(other.handle(), handle);
  EXPECT_FALSE(moved.valid());
  // Calls through an empty wrapper are refused, not crashes.
  EXPECT_EQ(wrapper->searchMusic(MusicSearchParams(), [](bool, int, int, const std::vector<MusicItem>&) {}),
            VELVO_INVALID_ARGUMENT);
  EXPECT_FALSE(wrapper->stopMusic());
}

TEST_F(CppFace, GatewayInfoComesBackWhole) {
  const GatewayInfo info = Wrapper::gatewayInfo();
  EXPECT_EQ(info.baseUrl, gateway->baseUrl());
  // Holds only while no host settings have been taken in this process;
  // GoodSettingsFileBecomesTheHostsSettings changes the source to Host for the tests that run
  // after it.
  EXPECT_EQ(info.baseUrlSource, GatewaySource::Environment);
  EXPECT_EQ(info.region, "cn-north-1");
  EXPECT_EQ(info.serviceName, "velvomusic01");
  EXPECT_EQ(info.accessKeyId, "0123456789ABCDEF0123456789ABCDEF");
  EXPECT_TRUE(info.secretSet);
  EXPECT_EQ(info.settingsFile, "/nonexistent/velvo-gateway.json");
  // The settings file named above does not exist. That is reported here without spoiling the
  // values that come from the environment.
  EXPECT_FALSE(info.settingsFileError.empty());
  EXPECT_EQ(info.caFile, "");
  EXPECT_EQ(info.caFileSource, GatewaySource::Unset);
  EXPECT_EQ(info.environmentError, "");
  EXPECT_EQ(info.hostSettingsFile, "");
  EXPECT_EQ(info.configureError, "");
}

// A refused configureGateway changes nothing, and the information says why.
TEST_F(CppFace, RefusedSettingsGiveTheirReasonInTheInformation) {
  GatewayConfig config;
  // The added path is what gets the address refused: a base address may hold scheme, host and
  // port, nothing more.
  config.baseUrl = gateway->baseUrl() + "/music";
  config.accessKeyId = "0123456789ABCDEF0123456789ABCDEF";
  config.secretAccessKey = "FEDCBA9876543210FEDCBA9876543210";
  EXPECT_FALSE(Wrapper::configureGateway(config));
  const GatewayInfo info = Wrapper::gatewayInfo();
  EXPECT_EQ(info.baseUrlSource, GatewaySource::Environment);
  EXPECT_EQ(info.configureError, "baseUrl: is not \"http://\" or \"https://\" and a host (and port) alone");
}

TEST_F(CppFace, VersionIsTheHeadersOwn) {
  EXPECT_EQ(Wrapper::version(), static_cast<std::uint32_t>(VELVOMUSIC_VERSION));
}

// A settings file the host names: taken whole, and the information says so.
// It makes host settings, which last for the process: this test comes last.
TEST_F(CppFace, GoodSettingsFileBecomesTheHostsSettings) {
  const auto path = work.path() / "gateway.json";
  // Address, region, service name and key id equal those GatewayInfoComesBackWhole finds in the
  // environment, so later tests still reach the same gateway when these settings stay in force.
  velvo_test::writeFile(path, R"({"baseUrl":")" + gateway->baseUrl() +
                                  R"(","region":"cn-north-1","serviceName":"velvomusic01",)"
                                  R"("accessKeyId":"0123456789ABCDEF0123456789ABCDEF",)"
                                  R"("secretAccessKey":"FEDCBA9876543210FEDCBA9876543210"})");
  const GatewayFileResult result = Wrapper::configureGatewayFromFile(velvo_test::utf8(path));
  EXPECT_TRUE(result.configured);
  EXPECT_EQ(result.reason, "");
  const GatewayInfo info = Wrapper::gatewayInfo();
  EXPECT_EQ(info.hostSettingsFile, velvo_test::utf8(path));
  EXPECT_EQ(info.baseUrlSource, GatewaySource::Host);
  EXPECT_EQ(info.secretSource, GatewaySource::Host);
}

TEST_F(CppFace, StateCallbackAndControlsReachThePlayer) {
  // A looping track would start over instead of completing, and the wait for the second state
  // would run out.
  wrapper->setMusicLoop(false);
  velvo_test::writeWavTone(work.path() / "music" / "71.wav", 0.3);
  auto token = std::make_shared<int>(0);
  velvo_test::Waiter changed;
  std::mutex mutex;  // guards states: the player's thread and the test
  std::vector<PlaybackState> states;
  ASSERT_TRUE(wrapper->setPlaybackStateCallback([&, token](PlaybackState state, const std::string& error) {
    EXPECT_EQ(error, "");
    {
      std::lock_guard<std::mutex> lock(mutex);
      states.push_back(state);
    }
    // Outside the lock, so the test it wakes can take the mutex straight away.
    changed.arrive();
  }));
  EXPECT_FALSE(wrapper->setMusicVolume(101));
  EXPECT_TRUE(wrapper->setMusicVolume(30));
  EXPECT_EQ(wrapper->musicVolume(), 30);
  EXPECT_FALSE(wrapper->setTickInterval(50));
  EXPECT_TRUE(wrapper->setTickInterval(200));
  EXPECT_FALSE(wrapper->seekMusic(10));  // nothing open
  ASSERT_EQ(wrapper->playMusic(71, "wav", nullptr), PlayResult::Started);
  // Seeking while the track plays must not add a state of its own; the exact list below would show
  // it.
  EXPECT_TRUE(wrapper->seekMusic(100));
  ASSERT_TRUE(changed.waitFor(2, std::chrono::seconds(60)));
  {
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(states, (std::vector<PlaybackState>{PlaybackState::Playing, PlaybackState::Completed}));
  }
  // An empty callable removes the one before, which is let go.
  ASSERT_TRUE(wrapper->setPlaybackStateCallback(PlaybackStateCallback()));
  ASSERT_TRUE(letGo(token));
  EXPECT_TRUE(wrapper->closeMusic());  // a destroyed wrapper leaves its device open
  Wrapper empty(std::move(*wrapper));
  Wrapper none(std::move(empty));
  // The handle has passed through this wrapper on to the next one, so there is no player to take
  // the callable. The lambda is a temporary that dies with this statement, which is why the count
  // can be checked at once without letGo.
  EXPECT_FALSE(empty.setPlaybackStateCallback([token](PlaybackState, const std::string&) {}));
  EXPECT_EQ(token.use_count(), 1);  // a refused callable is not kept
}

TEST_F(CppFace, WaitUntilIdleAfterTheWrapperGoes) {
  auto token = std::make_shared<int>(0);
  ASSERT_TRUE(wrapper->setPlaybackStateCallback([token](PlaybackState, const std::string&) {}));
  // Destroys the wrapper with its callback still set. Waiting is a static call and so needs no
  // wrapper.
  wrapper.reset();
  EXPECT_TRUE(Wrapper::waitUntilIdle(20000));
  // Compared directly, without polling: once waitUntilIdle has returned true, the callable must
  // already be gone.
  EXPECT_EQ(token.use_count(), 1);
  Wrapper::setDownloadSizeLimit(0);
  Wrapper::setGatewayConnectionLimit(64);
}

TEST_F(CppFace, RefusedSettingsFileGivesItsReason) {
  // Taken from the current state instead of being a fixed value: it is Host when the good settings
  // file was taken earlier in the process, and Environment when this test runs alone.
  const GatewaySource before = Wrapper::gatewayInfo().baseUrlSource;
  const GatewayFileResult missing = Wrapper::configureGatewayFromFile(velvo_test::utf8(work.path() / "none.json"));
  EXPECT_FALSE(missing.configured);
  EXPECT_EQ(missing.reason, "no such file");
  // Well-formed JSON with a usable baseUrl but no keys. Taking over just the part that is there
  // would point the gateway at port 1, so the file counts as a whole or not at all.
  velvo_test::writeFile(work.path() / "partial.json", R"({"baseUrl":"http://127.0.0.1:1"})");
  const GatewayFileResult partial = Wrapper::configureGatewayFromFile(velvo_test::utf8(work.path() / "partial.json"));
  EXPECT_FALSE(partial.configured);
  EXPECT_NE(partial.reason.find("accessKeyId"), std::string::npos) << partial.reason;
  EXPECT_EQ(Wrapper::gatewayInfo().baseUrlSource, before);  // nothing changed
}

}  // namespace

namespace {

// The report and the log through the C interface come back as the class's
// records; the callables the face gave are let go once replaced, and a
// level outside the four is refused with its callable let go at once.
TEST_F(CppFace, ReportAndLogComeBackThroughTheFace) {
  gateway->setAnswer("/music/api/resMusic/viewInspire/77", 404,
                     R"({"error":{"code":404,"message":"no such collection","status":"NotFound"},)"
                     R"("requestId":"req-face-77"})");
  std::mutex mutex;  // guards reports and lines: the library's threads and the test
  std::vector<CallReport> reports;
  std::vector<std::string> lines;
  velvo_test::Waiter reported;
  auto reportToken = std::make_shared<int>(0);
  auto logToken = std::make_shared<int>(0);
  // This callback and the log callback are set for the process and refer to locals of this test.
  // Both must be replaced and let go before the function returns.
  ASSERT_TRUE(Wrapper::setCallReportCallback([&, reportToken](const CallReport& report) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      reports.push_back(report);
    }
    reported.arrive();
  }));
  ASSERT_TRUE(Wrapper::setLogCallback(LogLevel::Info, [&, logToken](LogLevel level, const char* area,
                                                                    const char* text) {
    std::lock_guard<std::mutex> lock(mutex);
    // Builds "level area text", for example "2 service viewInspire start", the form searched for
    // below.
    lines.push_back(std::to_string(static_cast<int>(level)) + " " + area + " " + text);
  }));
  velvo_test::Waiter answered;
  ASSERT_EQ(wrapper->viewInspire(1, 10, 77, [&](bool, int, int, const std::vector<MusicItem>&) { answered.arrive(); }),
            VELVO_ACCEPTED);
  ASSERT_TRUE(answered.waitFor(1));
  // The answer and the report arrive separately, so each has its own wait and neither order is
  // assumed.
  ASSERT_TRUE(reported.waitFor(1));
  EXPECT_TRUE(Wrapper::setCallReportCallback(CallReportCallback()));
  EXPECT_TRUE(Wrapper::setLogCallback(LogLevel::Info, LogCallback()));
  EXPECT_TRUE(letGo(reportToken));
  EXPECT_TRUE(letGo(logToken));
  {
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].operation, "viewInspire");
    EXPECT_EQ(reports[0].code, 404);
    EXPECT_EQ(reports[0].httpStatus, 404);
    EXPECT_EQ(reports[0].requestId, "req-face-77");
    EXPECT_EQ(reports[0].nonce.size(), 34u);
    // A 404 is final: the call is not tried again.
    EXPECT_EQ(reports[0].attempts, 1);
    bool start = false;
    bool end = false;
    for (const std::string& line : lines) {
      // Comparing with 0 asks that the line begin with the text. The flags stay set once found, so
      // other log lines may come before, between or after.
      start = start || line.find("2 service viewInspire start") == 0;
      end = end || (line.find("1 service viewInspire: code 404") == 0 &&
                    line.find("requestId req-face-77") != std::string::npos);
    }
    EXPECT_TRUE(start && end) << lines.size();
  }
  // The text depends on the context as well as the code, so this also checks that the face's
  // Download value maps to the C constant.
  EXPECT_STREQ(Wrapper::codeText(401, CodeContext::Download).c_str(),
               velvo_code_text_in(401, VELVO_CONTEXT_DOWNLOAD));

  // A level that is none of the four: refused, its user let go at once.
  int released = 0;
  EXPECT_EQ(velvo_set_log_callback(7, [](void*, int32_t, const char*, const char*) {}, &released,
                                   [](void* user) { ++*static_cast<int*>(user); }),
            0);
  // Read with no wait: the release function must have run, exactly once, before the refused call
  // returned.
  EXPECT_EQ(released, 1);
  velvo_log_file_options options = VELVO_LOG_FILE_OPTIONS_INIT;
  // Everything else keeps its initial value, so the level is the only reason for the refusal.
  options.minimum = 9;
  EXPECT_EQ(velvo_set_log_file(&options), 0);
  EXPECT_EQ(velvo_set_log_file(nullptr), 0);
}

// streamMusic through the face: the track plays while it downloads, ticks
// come, the download reports once into the cache, every callable is let
// go, and a text with a NUL is refused with nothing kept.
TEST_F(CppFace, StreamPlaysWhileItDownloadsAndLetsEveryCallableGo) {
  using namespace std::string_literals;
  wrapper->setMusicLoop(false);
  velvo_test::writeWavTone(work.path() / "served.wav", 0.5);
  const std::string content = velvo_test::readFile(work.path() / "served.wav");
  gateway->addFile("24.wav", content);
  gateway->setAnswer("/music/api/resMusic/download", 200,
                     R"({"code":200,"data":{"downloadId":1,"downloadUrl":")" + gateway->fileUrl("24.wav") + R"("}})");
  auto token = std::make_shared<int>(0);
  velvo_test::Waiter done;
  velvo_test::Waiter ended;
  bool success = false;
  std::string path;
  ASSERT_TRUE(wrapper->setPlaybackStateCallback([&, token](PlaybackState state, const std::string&) {
    // Other states, such as Playing, are passed over, so one arrival means the track has played to
    // its end.
    if (state == PlaybackState::Completed) ended.arrive();
  }));
  ASSERT_EQ(wrapper->streamMusic(
                "pin", 24, 0, "wav", "", [token](std::int64_t, int) {},
                [&, token](std::int64_t, bool ok, int, const std::string& file) {
                  success = ok;
                  path = file;
                  done.arrive();
                },
                [token](std::int64_t) { return false; }, nullptr),
            VELVO_ACCEPTED);
  ASSERT_TRUE(done.waitFor(1));
  // The end of the download and the end of playback are independent events, so each has its own
  // waiter.
  ASSERT_TRUE(ended.waitFor(1, std::chrono::seconds(60)));
  EXPECT_TRUE(success);
  // Compares every byte, so playing the file while it was being written must not have changed or
  // shortened it.
  EXPECT_EQ(velvo_test::readFile(path), content);
  EXPECT_TRUE(wrapper->stopMusic());
  // The state callback holds the token too and stays until replaced. If letGo came first, the
  // count could not fall to 1.
  ASSERT_TRUE(wrapper->setPlaybackStateCallback(PlaybackStateCallback()));
  ASSERT_TRUE(letGo(token));
  EXPECT_EQ(wrapper->streamMusic("pin\0"s, 24, 0, "wav", "", nullptr,
                                 [token](std::int64_t, bool, int, const std::string&) {},
                                 [token](std::int64_t) { return false; }, nullptr),
            VELVO_INVALID_ARGUMENT);
  EXPECT_EQ(token.use_count(), 1) << "refused callables are let go of";
  EXPECT_EQ(wrapper->musicBufferedMs(), 0) << "nothing open";
}

}  // namespace
