// The C interface end to end against a local gateway: each call converts
// to and from the class's operations, keeps the host's `user` until its
// release, and refuses bad arguments without calling anything.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <velvomusic/api/ResultCodes.h>
#include <velvomusic/api/VelvoMusicWrapper.h>
#include <velvomusic/platform/PlaybackNotification.h>
#include <velvomusic/velvomusic.h>

#include "CHeaderUse.h"
#include "support/Eventually.h"
#include "support/MusicGatewayFixture.h"
#include "support/ProgramGateway.h"
#include "support/TempDir.h"
#include "support/TestCertificateAuthority.h"
#include "support/Waiter.h"
#include "support/WavWriter.h"

namespace {

using velvo_test::MusicGatewayFixture;
using velvo_test::TempDir;

const char kSearchPath[] = "/music/api/resMusic/searchMusic";
const char kInspirePath[] = "/music/api/resMusic/searchInspire";
const char kViewPath[] = "/music/api/resMusic/viewInspire/77";
const char kDownloadPath[] = "/music/api/resMusic/download";

MusicGatewayFixture* gateway = nullptr;
const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new velvo_test::ProgramGateway(&gateway));

// What a C host's `user` saw: the calls made with it and its release,
// which must come once, after every call.
struct HostRecord {
  std::mutex mutex;  // guards everything below; worker threads and the test
  std::vector<std::string> events;
  int32_t success = -1;
  int32_t code = 12345;
  int32_t total = -1;
  std::vector<std::string> titles;
  std::vector<std::string> tags;
  std::vector<int32_t> percents;
  std::string path;
  velvo_test::Waiter released;
  velvo_test::Waiter answered;

  void add(const std::string& event) {
    std::lock_guard<std::mutex> lock(mutex);
    events.push_back(event);
  }
  std::vector<std::string> seen() {
    std::lock_guard<std::mutex> lock(mutex);
    return events;
  }
};

HostRecord& record(void* user) { return *static_cast<HostRecord*>(user); }

void VELVO_CALL onRelease(void* user) {
  record(user).add("release");
  record(user).released.arrive();
}

void VELVO_CALL onMusicList(void* user, int32_t success, int32_t code, int32_t total,
                            const velvo_music_item* musics, size_t count) {
  HostRecord& host = record(user);
  {
    std::lock_guard<std::mutex> lock(host.mutex);
    host.events.push_back("list");
    host.success = success;
    host.code = code;
    host.total = total;
    for (size_t i = 0; i < count; ++i) {
      EXPECT_EQ(musics[i].struct_size, sizeof(velvo_music_item));
      host.titles.push_back(std::to_string(musics[i].id) + ":" + musics[i].displayTitle + ":" +
                            musics[i].assetFormat + ":" + std::to_string(musics[i].cached));
      for (size_t g = 0; g < musics[i].genreCount; ++g) {
        host.tags.push_back(std::string(musics[i].genres[g].code) + "/" + musics[i].genres[g].name +
                            "/" + std::to_string(musics[i].genres[g].count));
      }
    }
  }
  host.answered.arrive();
}

void VELVO_CALL onInspireList(void* user, int32_t success, int32_t code, int32_t total,
                              const velvo_inspire_item* inspires, size_t count) {
  HostRecord& host = record(user);
  {
    std::lock_guard<std::mutex> lock(host.mutex);
    host.events.push_back("list");
    host.success = success;
    host.code = code;
    host.total = total;
    for (size_t i = 0; i < count; ++i) {
      host.titles.push_back(std::to_string(inspires[i].id) + ":" + inspires[i].title);
      for (size_t t = 0; t < inspires[i].tagCount; ++t) host.tags.push_back(inspires[i].tags[t].name);
    }
  }
  host.answered.arrive();
}

void VELVO_CALL onProgress(void* user, int64_t, int32_t percent) {
  HostRecord& host = record(user);
  std::lock_guard<std::mutex> lock(host.mutex);
  if (host.percents.empty()) host.events.push_back("progress");
  host.percents.push_back(percent);
}

void VELVO_CALL onComplete(void* user, int64_t, int32_t success, int32_t code, const char* path) {
  HostRecord& host = record(user);
  {
    std::lock_guard<std::mutex> lock(host.mutex);
    host.events.push_back("complete");
    host.success = success;
    host.code = code;
    host.path = path;
  }
  host.answered.arrive();
}

class CapiService : public ::testing::Test {
 protected:
  void SetUp() override {
    velvo_set_work_directory(work.slashed().c_str());
    velvo_set_cache_limit(0);
    velvo_set_download_time_limit(0);
    music = velvo_music_create();
    ASSERT_NE(music, nullptr);
  }
  void TearDown() override {
    velvo_stop_music(music);
    velvo_music_destroy(music);
  }

  // The download endpoint answers with the address of "<id>.wav".
  void answerDownloadsWithFiles() {
    gateway->setResponder(kDownloadPath, [](const std::string& body) {
      const auto start = body.find("\"resourceId\":\"") + 14;
      const std::string id = body.substr(start, body.find('"', start) - start);
      return MusicGatewayFixture::Answer{
          200, R"({"code":200,"data":{"downloadId":1,"downloadUrl":")" + gateway->fileUrl(id + ".wav") + R"("}})",
          std::chrono::milliseconds(0)};
    });
  }
  std::string servedTone(const std::string& name, double seconds) {
    const auto path = work.path() / ("served-" + name);
    velvo_test::writeWavTone(path, seconds);
    std::string content = velvo_test::readFile(path);
    gateway->addFile(name, content);
    return content;
  }

  TempDir work;
  // A test's state callable records here: it outlives the handle.
  HostRecord states;
  velvo_music* music = nullptr;
};

TEST_F(CapiService, SearchAnswerArrivesAsRecordsThenUserIsReleased) {
  velvo_test::writeFile(work.path() / "music" / "11.mp3", "x");
  gateway->setAnswer(kSearchPath, 200, R"({"code":200,"message":"ok","data":{"total":41,"musics":[
      {"id":11,"displayTitle":"Rain","assetFormat":"mp3","genres":[{"code":"g","count":2,"name":"Pop"}]},
      {"id":12,"displayTitle":"Snow","assetFormat":"wav"}]}})");
  HostRecord host;
  velvo_search_params params{};
  params.struct_size = sizeof params;
  params.phrase = "weather";
  params.perpage = 2;
  params.page = 1;
  params.user_id = nullptr;  // NULL text: not sent, as an empty one
  ASSERT_EQ(velvo_search_music(music, &params, onMusicList, &host, onRelease), VELVO_ACCEPTED);
  ASSERT_TRUE(host.released.waitFor(1));
  EXPECT_EQ(host.seen(), (std::vector<std::string>{"list", "release"}));
  EXPECT_EQ(host.success, 1);
  EXPECT_EQ(host.code, 200);
  EXPECT_EQ(host.total, 41);
  EXPECT_EQ(host.titles, (std::vector<std::string>{"11:Rain:mp3:1", "12:Snow:wav:0"}));
  EXPECT_EQ(host.tags, (std::vector<std::string>{"g/Pop/2"}));
  EXPECT_EQ(gateway->serviceRequests().back().body,
            "{\"desc\":\"false\",\"page\":\"1\",\"perpage\":\"2\",\"phrase\":\"weather\"}\n");
}

// A host built against an older, shorter record: the members it lacks are
// never read and take their defaults (the bytes after it are poisoned).
TEST_F(CapiService, ShortRecordLeavesLaterMembersAtTheirDefaults) {
  gateway->setAnswer(kSearchPath, 200, R"({"code":200,"data":{"total":0,"musics":[]}})");
  struct Padded {
    velvo_search_params params;
    char poison[8];
  } padded;
  std::memset(&padded, 0xA5, sizeof padded);
  padded.params.struct_size = offsetof(velvo_search_params, phrase);
  padded.params.aggregation_type = "a";
  padded.params.perpage = 4;
  padded.params.page = 2;
  HostRecord host;
  ASSERT_EQ(velvo_search_music(music, &padded.params, onMusicList, &host, onRelease), VELVO_ACCEPTED);
  ASSERT_TRUE(host.released.waitFor(1));
  EXPECT_EQ(gateway->serviceRequests().back().body,
            "{\"aggregation_type\":\"a\",\"desc\":\"false\",\"page\":\"2\",\"perpage\":\"4\"}\n");
}

TEST_F(CapiService, InspireSearchAndViewArriveAsRecords) {
  gateway->setAnswer(kInspirePath, 200, R"({"code":200,"data":{"total":1,"inspires":[
      {"id":77,"title":"Calm","tags":[{"code":"c","count":1,"name":"Quiet"}]}]}})");
  gateway->setAnswer(kViewPath, 200, R"({"code":200,"data":{"total":3,"musics":[{"id":5,"displayTitle":"Sea","assetFormat":"wav"}]}})");
  HostRecord inspire;
  ASSERT_EQ(velvo_search_inspire(music, 1, 10, "calm", "127.0.0.1", onInspireList, &inspire, onRelease),
            VELVO_ACCEPTED);
  HostRecord view;
  ASSERT_EQ(velvo_view_inspire(music, 1, 10, 77, onMusicList, &view, onRelease), VELVO_ACCEPTED);
  ASSERT_TRUE(inspire.released.waitFor(1));
  ASSERT_TRUE(view.released.waitFor(1));
  EXPECT_EQ(inspire.titles, (std::vector<std::string>{"77:Calm"}));
  EXPECT_EQ(inspire.tags, (std::vector<std::string>{"Quiet"}));
  EXPECT_EQ(inspire.total, 1);
  EXPECT_EQ(view.titles, (std::vector<std::string>{"5:Sea:wav:0"}));
  EXPECT_EQ(view.total, 3);
}

// A refused call never calls its callable and releases `user` before it
// returns, so a host may always hand its `user` over.
TEST_F(CapiService, RefusedCallsReleaseAtOnceAndCallNothing) {
  velvo_search_params params{};
  params.struct_size = sizeof params;
  velvo_search_params unsized{};
  velvo_download_request download{};
  download.struct_size = sizeof download;
  download.format = "wav";
  struct Case {
    const char* name;
    std::function<int32_t(HostRecord&)> call;
  };
  const Case cases[] = {
      {"search, null handle",
       [&](HostRecord& h) { return velvo_search_music(nullptr, &params, onMusicList, &h, onRelease); }},
      {"search, null callable",
       [&](HostRecord& h) { return velvo_search_music(music, &params, nullptr, &h, onRelease); }},
      {"search, null params",
       [&](HostRecord& h) { return velvo_search_music(music, nullptr, onMusicList, &h, onRelease); }},
      {"search, struct_size 0",
       [&](HostRecord& h) { return velvo_search_music(music, &unsized, onMusicList, &h, onRelease); }},
      {"inspire, null handle",
       [&](HostRecord& h) { return velvo_search_inspire(nullptr, 1, 1, "", "", onInspireList, &h, onRelease); }},
      {"view, null callable",
       [&](HostRecord& h) { return velvo_view_inspire(music, 1, 1, 7, nullptr, &h, onRelease); }},
      {"download, null complete",
       [&](HostRecord& h) { return velvo_download_music(music, &download, onProgress, nullptr, &h, onRelease); }},
      {"download, null request",
       [&](HostRecord& h) { return velvo_download_music(music, nullptr, onProgress, onComplete, &h, onRelease); }},
  };
  for (const Case& c : cases) {
    HostRecord host;
    EXPECT_EQ(c.call(host), VELVO_INVALID_ARGUMENT) << c.name;
    EXPECT_EQ(host.seen(), (std::vector<std::string>{"release"})) << c.name;
  }
  int released = 0;
  EXPECT_EQ(c_search_with_null_handle(&released), VELVO_INVALID_ARGUMENT);
  EXPECT_EQ(released, 1);
  released = 0;
  EXPECT_EQ(c_state_callback_on_null_handle(&released), 0);
  EXPECT_EQ(released, 1);
}

TEST_F(CapiService, DownloadReportsProgressThenCompletionIntoTheCache) {
  answerDownloadsWithFiles();
  const std::string content = servedTone("31.wav", 0.5);
  HostRecord host;
  velvo_download_request request{};
  request.struct_size = sizeof request;
  request.userPin = "pin";
  request.resourceId = 31;
  request.format = "wav";
  request.ip = "127.0.0.1";
  ASSERT_EQ(velvo_download_music(music, &request, onProgress, onComplete, &host, onRelease), VELVO_ACCEPTED);
  ASSERT_TRUE(host.released.waitFor(1));
  EXPECT_EQ(host.seen(), (std::vector<std::string>{"progress", "complete", "release"}));
  EXPECT_EQ(host.success, 1);
  EXPECT_EQ(host.code, VELVO_DOWNLOADED);
  ASSERT_FALSE(host.percents.empty());
  EXPECT_EQ(host.percents.back(), 100);
  EXPECT_EQ(velvo_test::readFile(host.path), content);

  char* path = velvo_local_music_path(music, 31, "wav");
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(std::string(path), host.path);
  velvo_string_free(path);
  EXPECT_EQ(velvo_local_music_path(music, 32, "wav"), nullptr);

  velvo_cached_music_list* list = velvo_cached_music_get();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count, 1u);
  EXPECT_EQ(list->items[0].id, 31);
  EXPECT_STREQ(list->items[0].format, "wav");
  EXPECT_EQ(std::string(list->items[0].path), host.path);
  EXPECT_EQ(list->items[0].bytes, static_cast<int64_t>(content.size()));
  velvo_cached_music_list_free(list);
  EXPECT_EQ(velvo_cache_size(), static_cast<int64_t>(content.size()));
  EXPECT_EQ(velvo_remove_cached_music(31, "wav"), 1);
  EXPECT_EQ(velvo_remove_cached_music(31, "wav"), 0);
  EXPECT_EQ(velvo_cache_size(), 0);
}

TEST_F(CapiService, DownloadWithUnsafeFormatAnswersTheLibrarysCode) {
  HostRecord host;
  velvo_download_request request{};
  request.struct_size = sizeof request;
  request.resourceId = 3;
  request.format = "../x";
  ASSERT_EQ(velvo_download_music(music, &request, nullptr, onComplete, &host, onRelease), VELVO_ACCEPTED);
  ASSERT_TRUE(host.released.waitFor(1));
  EXPECT_EQ(host.seen(), (std::vector<std::string>{"complete", "release"}));
  EXPECT_EQ(host.code, velvomusic::codes::kUnsafeFormat);
  EXPECT_EQ(host.path, "");
}

TEST_F(CapiService, CancelEndsAPendingDownloadWithTheCancelledCode) {
  // The endpoint answers late, so the download is still waiting when cancelled.
  gateway->setAnswer(kDownloadPath, MusicGatewayFixture::Answer{
                                        200, R"({"code":200,"data":{"downloadId":1,"downloadUrl":")" +
                                                 gateway->fileUrl("51.wav") + R"("}})",
                                        std::chrono::milliseconds(1500)});
  servedTone("51.wav", 0.2);
  HostRecord host;
  velvo_download_request request{};
  request.struct_size = sizeof request;
  request.resourceId = 51;
  request.format = "wav";
  ASSERT_EQ(velvo_download_music(music, &request, onProgress, onComplete, &host, onRelease), VELVO_ACCEPTED);
  EXPECT_EQ(velvo_cancel_download(music, 51), 1);
  ASSERT_TRUE(host.answered.waitFor(1));
  EXPECT_EQ(host.code, VELVO_CANCELLED);
  EXPECT_EQ(host.success, 0);
  EXPECT_EQ(velvo_cancel_download(music, 51), 0);
  EXPECT_EQ(velvo_cancel_download(nullptr, 51), 0);
  ASSERT_TRUE(host.released.waitFor(1, std::chrono::seconds(60)));
  EXPECT_EQ(host.seen().back(), "release");
  EXPECT_EQ(velvo_local_music_path(music, 51, "wav"), nullptr);
}

void VELVO_CALL onEnd(void* user, uint32_t status) {
  record(user).add("end " + std::to_string(status));
  record(user).answered.arrive();
}

int32_t VELVO_CALL onTickCount(void* user, int64_t id) {
  record(user).add("tick " + std::to_string(id));
  return 1;  // one tick is enough
}

TEST_F(CapiService, PlaybackTicksEndsAndReleasesThroughFunctionPointers) {
  velvo_test::writeWavTone(work.path() / "music" / "41.wav", 1.2);
  HostRecord ticks;
  HostRecord end;
  velvo_play_options options{};
  options.struct_size = sizeof options;
  options.on_tick = onTickCount;
  options.tick_user = &ticks;
  options.tick_release = onRelease;
  options.on_end = onEnd;
  options.end_user = &end;
  options.end_release = onRelease;
  ASSERT_EQ(velvo_play_music(music, 41, "wav", &options), VELVO_PLAY_STARTED);
  EXPECT_GT(velvo_music_length(music), 1000);
  ASSERT_TRUE(end.released.waitFor(1, std::chrono::seconds(60)));
#if defined(_WIN32)
  // Windows tells the window given in the options; on_end is let go at once.
  EXPECT_EQ(end.seen(), (std::vector<std::string>{"release"}));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
#else
  EXPECT_EQ(end.seen(), (std::vector<std::string>{"end 1", "release"}));
#endif
  // A tick that answers 1 ends the ticks; the callable is let go by then
  // or, at the latest, when the track stops.
  EXPECT_EQ(velvo_stop_music(music), 1);
  ASSERT_TRUE(ticks.released.waitFor(1));
  EXPECT_EQ(ticks.seen(), (std::vector<std::string>{"tick 41", "release"}));

  HostRecord missing;
  options.tick_user = &missing;
  options.end_user = &missing;
  EXPECT_EQ(velvo_play_music(music, 42, "wav", &options), VELVO_PLAY_NOT_CACHED);
  EXPECT_EQ(missing.seen(), (std::vector<std::string>{"release", "release"}));
  EXPECT_EQ(velvo_play_music(nullptr, 41, "wav", nullptr), VELVO_PLAY_FAILED);
  EXPECT_EQ(velvo_pause_music(nullptr), 0);
  EXPECT_EQ(velvo_music_position(nullptr), 0);
}

void VELVO_CALL onState(void* user, int32_t state, const char* error) {
  record(user).add("state " + std::to_string(state) + " " + error);
  record(user).answered.arrive();
}

// The state callable through a function pointer: Playing, then Completed
// at the track's end; replacing it lets the one before go once, and the
// handle lets the last one go when it is destroyed.
TEST_F(CapiService, StateCallbackReportsPlayingThenCompletedAndIsReleasedOnce) {
  velvo_set_music_loop(music, 0);
  velvo_test::writeWavTone(work.path() / "music" / "61.wav", 0.3);
  HostRecord first;
  ASSERT_EQ(velvo_set_playback_state_callback(music, onState, &first, onRelease), 1);
  ASSERT_EQ(velvo_play_music(music, 61, "wav", nullptr), VELVO_PLAY_STARTED);
  ASSERT_TRUE(first.answered.waitFor(2, std::chrono::seconds(60)));
  EXPECT_EQ(first.seen(), (std::vector<std::string>{"state 0 ", "state 3 "}));

  HostRecord second;
  ASSERT_EQ(velvo_set_playback_state_callback(music, onState, &second, onRelease), 1);
  ASSERT_TRUE(first.released.waitFor(1));
  EXPECT_EQ(first.seen(), (std::vector<std::string>{"state 0 ", "state 3 ", "release"}));
  // Closed first: a destroyed handle leaves its device open.
  EXPECT_EQ(velvo_close_music(music), 1);
  velvo_music_destroy(music);
  music = nullptr;
  ASSERT_TRUE(second.released.waitFor(1));
  EXPECT_EQ(second.seen().back(), "release");
  EXPECT_EQ(second.released.arrived(), 1);
  EXPECT_EQ(first.released.arrived(), 1);

  // NULL removes the callable; a NULL handle refuses and releases at once.
  velvo_music* other = velvo_music_create();
  ASSERT_NE(other, nullptr);
  HostRecord removed;
  ASSERT_EQ(velvo_set_playback_state_callback(other, onState, &removed, onRelease), 1);
  HostRecord none;
  EXPECT_EQ(velvo_set_playback_state_callback(other, nullptr, &none, onRelease), 1);
  EXPECT_EQ(none.seen(), (std::vector<std::string>{"release"}));
  ASSERT_TRUE(removed.released.waitFor(1));
  HostRecord refused;
  EXPECT_EQ(velvo_set_playback_state_callback(nullptr, onState, &refused, onRelease), 0);
  EXPECT_EQ(refused.seen(), (std::vector<std::string>{"release"}));
  velvo_music_destroy(other);
  EXPECT_EQ(removed.seen(), (std::vector<std::string>{"release"}));
}

// Each control answers as the class does, through the handle and without one.
TEST_F(CapiService, PlaybackControlsAnswerAsTheClass) {
  velvo_set_music_loop(music, 0);
  struct Case {
    const char* name;
    std::function<int32_t(velvo_music*)> call;
    int32_t expected;
  };
  const Case idle[] = {
      {"seek, nothing open", [](velvo_music* m) { return velvo_seek_music(m, 100); }, 0},
      {"volume 101", [](velvo_music* m) { return velvo_set_music_volume(m, 101); }, 0},
      {"volume -1", [](velvo_music* m) { return velvo_set_music_volume(m, -1); }, 0},
      {"volume unchanged", [](velvo_music* m) { return velvo_music_volume(m); }, 100},
      {"volume 40", [](velvo_music* m) { return velvo_set_music_volume(m, 40); }, 1},
      {"volume now", [](velvo_music* m) { return velvo_music_volume(m); }, 40},
      {"tick 99 ms", [](velvo_music* m) { return velvo_set_tick_interval(m, 99); }, 0},
      {"tick 1001 ms", [](velvo_music* m) { return velvo_set_tick_interval(m, 1001); }, 0},
      {"tick 100 ms", [](velvo_music* m) { return velvo_set_tick_interval(m, 100); }, 1},
      {"tick 1000 ms", [](velvo_music* m) { return velvo_set_tick_interval(m, 1000); }, 1},
  };
  for (const Case& c : idle) EXPECT_EQ(c.call(music), c.expected) << c.name;
  for (const Case& c : idle) EXPECT_EQ(c.call(nullptr), 0) << c.name << ", NULL handle";
  velvo_set_music_loop(nullptr, 1);  // ignored

  // A looping track reports no end; once looping is off it ends as usual.
  velvo_test::writeWavTone(work.path() / "music" / "62.wav", 0.4);
  ASSERT_EQ(velvo_set_playback_state_callback(music, onState, &states, onRelease), 1);
  velvo_set_music_loop(music, 1);
  const int32_t played = velvo_play_music(music, 62, "wav", nullptr);
  if (played != VELVO_PLAY_STARTED) {
    states.answered.waitFor(1);  // the device's words
    FAIL() << "play answered " << played << ": " << (states.seen().empty() ? "" : states.seen()[0]);
  }
  EXPECT_EQ(velvo_seek_music(music, 200), 1);
  const int32_t sought = velvo_music_position(music);
  EXPECT_GE(sought, 150);
  // The track passes its end and starts over (its position falls back
  // below the place sought), and no end was reported on the way.
  ASSERT_TRUE(velvo_test::eventually([&] { return velvo_music_position(music) + 100 < sought; }))
      << "the looping track never started over";
  EXPECT_EQ(states.seen(), (std::vector<std::string>{"state 0 "}));
  velvo_set_music_loop(music, 0);
  ASSERT_TRUE(states.answered.waitFor(2, std::chrono::seconds(60)));
  EXPECT_EQ(states.seen(), (std::vector<std::string>{"state 0 ", "state 3 "}));
  EXPECT_EQ(velvo_close_music(music), 1);
  velvo_music_destroy(music);
  music = nullptr;
  ASSERT_TRUE(states.released.waitFor(1));
}

TEST_F(CapiService, WaitUntilIdleAfterDestroyAnswersOne) {
  gateway->setAnswer(kSearchPath, 200, R"({"code":200,"data":{"total":0,"musics":[]}})");
  HostRecord host;
  velvo_search_params params{};
  params.struct_size = sizeof params;
  ASSERT_EQ(velvo_search_music(music, &params, onMusicList, &host, onRelease), VELVO_ACCEPTED);
  velvo_music_destroy(music);
  music = nullptr;
  EXPECT_EQ(velvo_wait_until_idle(20000), 1);
  // Idle means every callable returned and was let go.
  EXPECT_EQ(host.seen(), (std::vector<std::string>{"list", "release"}));
}

TEST(CapiProcess, WorkDirectoryRoundTripsAsText) {
  TempDir work;
  velvo_set_work_directory(work.slashed().c_str());
  velvo_set_work_directory(nullptr);  // as an empty one: ignored
  char* stored = velvo_work_directory();
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(std::string(stored), work.slashed() + "music" + velvo_test::kSeparator);
  velvo_string_free(stored);
  velvo_string_free(nullptr);
}

TEST(CapiProcess, GatewayInfoNamesTheSettingsWithoutTheSecret) {
  velvo_gateway_info* info = velvo_gateway_info_get();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->struct_size, sizeof(velvo_gateway_info));
  EXPECT_EQ(std::string(info->baseUrl), gateway->baseUrl());
  EXPECT_EQ(info->baseUrlSource, VELVO_SOURCE_ENVIRONMENT);
  EXPECT_STREQ(info->accessKeyId, "0123456789ABCDEF0123456789ABCDEF");
  EXPECT_EQ(info->secretSet, 1);
  EXPECT_EQ(info->secretSource, VELVO_SOURCE_ENVIRONMENT);
  velvo_gateway_info_free(info);
  velvo_gateway_info_free(nullptr);
}

TEST(CapiProcess, ConfigureGatewayRefusesWhatCannotWork) {
  velvo_gateway_config bad{};
  bad.struct_size = sizeof bad;
  bad.baseUrl = "http://127.0.0.1:1/path";
  bad.accessKeyId = "key";
  bad.secretAccessKey = "secret";
  EXPECT_EQ(velvo_configure_gateway(&bad), 0);
  velvo_gateway_config unsized = bad;
  unsized.struct_size = 0;
  EXPECT_EQ(velvo_configure_gateway(&unsized), 0);
  EXPECT_EQ(velvo_configure_gateway(nullptr), 0);
  velvo_gateway_info* info = velvo_gateway_info_get();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->baseUrlSource, VELVO_SOURCE_ENVIRONMENT);
  velvo_gateway_info_free(info);
}

TEST(CapiProcess, EveryCodeHasItsOwnWords) {
  const int32_t codes[] = {VELVO_DOWNLOADED, VELVO_UNREADABLE_ANSWER, VELVO_ANSWER_TOO_LARGE,
                           VELVO_NOT_SENT,   VELVO_UNSAFE_FORMAT,     VELVO_CANCELLED,
                           VELVO_INVALID_ARGUMENT, VELVO_OUT_OF_RESOURCES, VELVO_DOWNLOAD_TOO_LARGE,
                           VELVO_NO_WORK_DIRECTORY, VELVO_LOCK_UNUSABLE, 28, 404, 20001};
  std::vector<std::string> texts;
  for (int32_t code : codes) {
    const char* text = velvo_code_text(code);
    ASSERT_NE(text, nullptr) << code;
    EXPECT_GT(std::strlen(text), 0u) << code;
    for (const std::string& earlier : texts) EXPECT_NE(earlier, text) << code;
    texts.push_back(text);
  }
}

TEST(CapiProcess, NewProcessCallsAreUsableFromC) {
  // No handle exists and nothing ran: idle at once; the NULL-handle
  // controls answer 0.
  EXPECT_EQ(c_process_limits(), 1);
  TempDir work;
  char* reason = nullptr;
  EXPECT_EQ(c_configure_from_file(velvo_test::utf8(work.path() / "none.json").c_str(), &reason), 0);
  ASSERT_NE(reason, nullptr);
  EXPECT_STREQ(reason, "no such file");
  velvo_string_free(reason);
}

TEST(CapiProcess, RecordsHaveOneLayoutInCAndCpp) {
  EXPECT_EQ(c_record_sizes(),
            sizeof(velvo_music_item) + sizeof(velvo_inspire_item) + sizeof(velvo_tag_item) +
                sizeof(velvo_play_options) + sizeof(velvo_gateway_info) + sizeof(velvo_cached_music_list) +
                sizeof(velvo_download_request) + sizeof(velvo_gateway_config));
  EXPECT_EQ(offsetof(velvo_music_item, struct_size), 0u);
}

// The tests below make host settings, which last for the process: they
// come last, so the tests above still see the environment's.

// The gateway's own settings as a host gives them, in a record of the
// given size; the bytes past it are poisoned.
struct SizedConfig {
  SizedConfig(uint32_t size, const char* caFile) : baseUrl(gateway->baseUrl()) {
    std::memset(&padded, 0xA5, sizeof padded);
    velvo_gateway_config& config = padded.config;
    config.struct_size = size;
    config.baseUrl = baseUrl.c_str();
    config.region = "cn-north-1";
    config.serviceName = "velvomusic01";
    config.accessKeyId = "0123456789ABCDEF0123456789ABCDEF";
    config.secretAccessKey = "FEDCBA9876543210FEDCBA9876543210";
    if (size >= offsetof(velvo_gateway_config, caFile) + sizeof(const char*)) config.caFile = caFile;
  }
  const velvo_gateway_config* get() const { return &padded.config; }

  std::string baseUrl;
  struct {
    velvo_gateway_config config;
    char poison[16];
  } padded;
};

// A search through a new handle; its answer's code.
int32_t searchCode(const std::string& work) {
  velvo_set_work_directory(work.c_str());
  velvo_music* music = velvo_music_create();
  if (music == nullptr) return 12345;
  HostRecord host;
  velvo_search_params params{};
  params.struct_size = sizeof params;
  int32_t code = 12345;
  if (velvo_search_music(music, &params, onMusicList, &host, onRelease) == VELVO_ACCEPTED &&
      host.released.waitFor(1)) {
    code = host.code;
  }
  velvo_music_destroy(music);
  return code;
}

TEST(CapiSettings, OlderConfigRecordWithoutCaFileStillConfigures) {
  TempDir work;
  gateway->setAnswer(kSearchPath, 200, R"({"code":200,"data":{"total":0,"musics":[]}})");
  const SizedConfig older(offsetof(velvo_gateway_config, caFile), nullptr);
  ASSERT_EQ(velvo_configure_gateway(older.get()), 1);
  velvo_gateway_info* info = velvo_gateway_info_get();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->baseUrlSource, VELVO_SOURCE_HOST);
  EXPECT_STREQ(info->caFile, "");
  EXPECT_EQ(info->caFileSource, VELVO_SOURCE_UNSET);
  EXPECT_STREQ(info->hostSettingsFile, "");
  EXPECT_STREQ(info->environmentError, "");
  velvo_gateway_info_free(info);
  EXPECT_EQ(searchCode(work.slashed()), 200);
}

TEST(CapiSettings, CaFileOfTheRecordIsChecked) {
  TempDir work;
  velvo_test::TestCertificateAuthority authority("Capi Test CA");
  const std::string pem = velvo_test::utf8(work.path() / "ca.pem");
  velvo_test::writeFile(pem, authority.pem());
  const std::string junk = velvo_test::utf8(work.path() / "junk.pem");
  velvo_test::writeFile(junk, "no certificate here");

  const SizedConfig refused(sizeof(velvo_gateway_config), junk.c_str());
  EXPECT_EQ(velvo_configure_gateway(refused.get()), 0);
  const SizedConfig taken(sizeof(velvo_gateway_config), pem.c_str());
  ASSERT_EQ(velvo_configure_gateway(taken.get()), 1);
  velvo_gateway_info* info = velvo_gateway_info_get();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(std::string(info->caFile), pem);
  EXPECT_EQ(info->caFileSource, VELVO_SOURCE_HOST);
  velvo_gateway_info_free(info);
}

TEST(CapiSettings, ConfigureFromFileTakesAGoodFileAndSaysWhyItRefusesOthers) {
  TempDir work;
  const std::string good = velvo_test::utf8(work.path() / "good.json");
  velvo_test::writeFile(good, R"({"baseUrl":")" + gateway->baseUrl() +
                                  R"(/","region":"cn-north-1","serviceName":"velvomusic01",)"
                                  R"("accessKeyId":"0123456789ABCDEF0123456789ABCDEF",)"
                                  R"("secretAccessKey":"FEDCBA9876543210FEDCBA9876543210"})");
  const std::string noSecret = velvo_test::utf8(work.path() / "no-secret.json");
  velvo_test::writeFile(noSecret, R"({"baseUrl":"http://127.0.0.1:1","accessKeyId":"k"})");
  const std::string notJson = velvo_test::utf8(work.path() / "not.json");
  velvo_test::writeFile(notJson, "{\n  nope");
  struct Case {
    const char* name;
    std::string path;
    const char* words;
  };
  const Case refused[] = {
      {"missing", velvo_test::utf8(work.path() / "missing.json"), "no such file"},
      {"a folder", work.text(), "not a file"},
      {"not JSON", notJson, "not JSON"},
      {"no secret", noSecret, "secretAccessKey"},
  };
  velvo_gateway_info* before = velvo_gateway_info_get();
  ASSERT_NE(before, nullptr);
  for (const Case& c : refused) {
    char* reason = nullptr;
    EXPECT_EQ(velvo_configure_gateway_from_file(c.path.c_str(), &reason), 0) << c.name;
    ASSERT_NE(reason, nullptr) << c.name;
    EXPECT_EQ(std::string(reason), VelvoMusicWrapper::configureGatewayFromFile(c.path).reason) << c.name;
    EXPECT_NE(std::string(reason).find(c.words), std::string::npos) << c.name << ": " << reason;
    velvo_string_free(reason);
    EXPECT_EQ(velvo_configure_gateway_from_file(c.path.c_str(), nullptr), 0) << c.name;
  }
  velvo_gateway_info* info = velvo_gateway_info_get();
  ASSERT_NE(info, nullptr);
  // Nothing changed.
  EXPECT_EQ(info->baseUrlSource, before->baseUrlSource);
  EXPECT_STREQ(info->hostSettingsFile, before->hostSettingsFile);
  velvo_gateway_info_free(info);
  velvo_gateway_info_free(before);

  char* reason = reinterpret_cast<char*>(&work);  // must be overwritten
  ASSERT_EQ(velvo_configure_gateway_from_file(good.c_str(), &reason), 1);
  EXPECT_EQ(reason, nullptr);
  info = velvo_gateway_info_get();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(std::string(info->hostSettingsFile), good);
  EXPECT_EQ(info->baseUrlSource, VELVO_SOURCE_HOST);
  EXPECT_EQ(std::string(info->baseUrl), gateway->baseUrl());
  velvo_gateway_info_free(info);
  gateway->setAnswer(kSearchPath, 200, R"({"code":200,"data":{"total":0,"musics":[]}})");
  EXPECT_EQ(searchCode(work.slashed()), 200);
}

}  // namespace
