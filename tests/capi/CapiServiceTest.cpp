// The C interface end to end against a local gateway: each call converts
// to and from the class's operations, keeps the host's `user` until its
// release, and refuses bad arguments without calling anything.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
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

// Drives the velvo_ functions as a C host would, with static callables that write into a record
// passed as `user`, then checks the order of calls, the converted records and the request bodies
// the gateway received. Worker threads fill a HostRecord while the test blocks on one of its
// Waiters. CapiService tests get a fresh directory and handle from the fixture, while CapiProcess
// and CapiSettings tests look at process-wide state. Their order matters: the CapiSettings tests
// replace the gateway settings that CapiProcess tests expect to come from the environment.
const char kSearchPath[] = "/music/api/resMusic/searchMusic";
const char kInspirePath[] = "/music/api/resMusic/searchInspire";
const char kViewPath[] = "/music/api/resMusic/viewInspire/77";
const char kDownloadPath[] = "/music/api/resMusic/download";

// ProgramGateway is given the address of this pointer below, and the tests reach the local gateway
// through it.
MusicGatewayFixture* gateway = nullptr;
// The initialiser registers the environment before main runs the tests. googletest takes ownership
// and deletes the object itself, so nothing here may delete it.
const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new velvo_test::ProgramGateway(&gateway));

// What a C host's `user` saw: the calls made with it and its release,
// which must come once, after every call.
struct HostRecord {
  std::mutex mutex;  // guards everything below; worker threads and the test
  std::vector<std::string> events;
  // The starting values -1, 12345 and -1 differ from what the tests expect, so a callable that
  // never ran fails the comparison instead of passing on a zero.
  int32_t success = -1;
  int32_t code = 12345;
  int32_t total = -1;
  std::vector<std::string> titles;
  // onMusicList puts genres here as code/name/count, such as g/Pop/2, while onInspireList puts
  // bare tag names.
  std::vector<std::string> tags;
  std::vector<std::string> keywords;  // of the music lists
  std::vector<std::string> moods;
  std::vector<int32_t> percents;
  std::string path;
  // Both waiters arrive after the data they announce has been written and with the mutex free, so
  // a woken test finds the record filled and can lock it at once.
  velvo_test::Waiter released;
  velvo_test::Waiter answered;

  void add(const std::string& event) {
    std::lock_guard<std::mutex> lock(mutex);
    events.push_back(event);
  }
  // Returns a copy made under the lock, so a test can compare the events while a worker thread may
  // still be adding one.
  std::vector<std::string> seen() {
    std::lock_guard<std::mutex> lock(mutex);
    return events;
  }
};

// Valid just for callables whose `user` is a HostRecord. A ReentrantHost goes through reentrant()
// instead, since its HostRecord is a member further inside it and this cast would read the wrong
// bytes.
HostRecord& record(void* user) { return *static_cast<HostRecord*>(user); }

// The event goes in before the arrival, so a test woken by `released` finds "release" in seen().
// Nothing may touch the record after arrive(), because the woken test may return and destroy it.
void VELVO_CALL onRelease(void* user) {
  record(user).add("release");
  record(user).released.arrive();
}

// Turns each track into one text of id, title, format and cached flag, such as 11:Rain:mp3:1. All
// text is copied into strings here, so no pointer the library passed is used after the callable
// returns.
void VELVO_CALL onMusicList(void* user, int32_t success, int32_t code, int32_t total,
                            const velvo_music_item* const* musics, size_t count) {
  HostRecord& host = record(user);
  {
    // The inner block ends the lock before answered.arrive() wakes the test.
    std::lock_guard<std::mutex> lock(host.mutex);
    host.events.push_back("list");
    host.success = success;
    host.code = code;
    host.total = total;
    // `musics` is an array of pointers, so each record is reached through its own pointer and the
    // step between them does not depend on the size of velvo_music_item.
    for (size_t i = 0; i < count; ++i) {
      const velvo_music_item& music = *musics[i];
      EXPECT_EQ(music.struct_size, sizeof(velvo_music_item));
      host.titles.push_back(std::to_string(music.id) + ":" + music.displayTitle + ":" +
                            music.assetFormat + ":" + std::to_string(music.cached));
      for (size_t g = 0; g < music.genreCount; ++g) {
        const velvo_tag_item& genre = *music.genres[g];
        EXPECT_EQ(genre.struct_size, sizeof(velvo_tag_item));
        host.tags.push_back(std::string(genre.code) + "/" + genre.name + "/" + std::to_string(genre.count));
      }
      for (size_t k = 0; k < music.keywordCount; ++k) {
        host.keywords.push_back(music.keywords[k]->name);
      }
      for (size_t m = 0; m < music.moodCount; ++m) host.moods.push_back(music.moods[m]->name);
    }
  }
  host.answered.arrive();
}

// Works as onMusicList does, with shorter texts: the title becomes 77:Calm and a tag is its name
// alone.
void VELVO_CALL onInspireList(void* user, int32_t success, int32_t code, int32_t total,
                              const velvo_inspire_item* const* inspires, size_t count) {
  HostRecord& host = record(user);
  {
    std::lock_guard<std::mutex> lock(host.mutex);
    host.events.push_back("list");
    host.success = success;
    host.code = code;
    host.total = total;
    for (size_t i = 0; i < count; ++i) {
      const velvo_inspire_item& inspire = *inspires[i];
      EXPECT_EQ(inspire.struct_size, sizeof(velvo_inspire_item));
      host.titles.push_back(std::to_string(inspire.id) + ":" + inspire.title);
      for (size_t t = 0; t < inspire.tagCount; ++t) host.tags.push_back(inspire.tags[t]->name);
    }
  }
  host.answered.arrive();
}

void VELVO_CALL onProgress(void* user, int64_t, int32_t percent) {
  HostRecord& host = record(user);
  std::lock_guard<std::mutex> lock(host.mutex);
  // How many progress calls come depends on how the bytes arrive. Just the first becomes an event,
  // so seen() can be compared with a fixed list, while percents keeps them all.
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
    // The assignment needs a path that is not NULL. The test with an unsafe format expects an
    // empty text here when there is no file.
    host.path = path;
  }
  host.answered.arrive();
}

// Gives each test its own work directory and handle. A test that destroys the handle itself sets
// `music` to null, so that TearDown does not use it again.
class CapiService : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory and the two limits belong to the process and not to a handle, so they are set
    // anew before each test, and before the handle is made.
    velvo_set_work_directory(work.slashed().c_str());
    velvo_set_cache_limit(0);
    velvo_set_download_time_limit(0);
    music = velvo_music_create();
    // A fatal failure in SetUp keeps the test body from running, so the bodies can use `music`
    // without a check of their own.
    ASSERT_NE(music, nullptr);
  }
  // Runs after a failed ASSERT in the body too, when a track may still be playing. The stop comes
  // first, as there is no handle to stop it with afterwards. Both calls get NULL when the test has
  // already destroyed the handle.
  void TearDown() override {
    velvo_stop_music(music);
    velvo_music_destroy(music);
  }

  // The download endpoint answers with the address of "<id>.wav".
  void answerDownloadsWithFiles() {
    gateway->setResponder(kDownloadPath, [](const std::string& body) {
      // 14 is the length of "resourceId":" with its three quotes and the colon, so start is the
      // first character of the id. The substring runs to the closing quote: for track 31 it is 31,
      // and the address given is that of 31.wav. This relies on the id being sent as quoted text.
      const auto start = body.find("\"resourceId\":\"") + 14;
      const std::string id = body.substr(start, body.find('"', start) - start);
      return MusicGatewayFixture::Answer{
          200, R"({"code":200,"data":{"downloadId":1,"downloadUrl":")" + gateway->fileUrl(id + ".wav") + R"("}})",
          std::chrono::milliseconds(0)};
    });
  }
  // Makes a tone, serves its bytes under `name` and returns them for comparison with the
  // downloaded file. The local copy is called served-31.wav and lies outside the music folder, so
  // it does not count as a cached track.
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
  // A file of this name in the music folder is enough for track 11 to be reported as cached,
  // whatever its content. Track 12 has none, which gives the last digits in 11:Rain:mp3:1 and
  // 12:Snow:wav:0.
  velvo_test::writeFile(work.path() / "music" / "11.mp3", "x");
  gateway->setAnswer(kSearchPath, 200, R"({"code":200,"message":"ok","data":{"total":41,"musics":[
      {"id":11,"displayTitle":"Rain","assetFormat":"mp3","genres":[{"code":"g","count":2,"name":"Pop"}]},
      {"id":12,"displayTitle":"Snow","assetFormat":"wav"}]}})");
  HostRecord host;
  velvo_search_params params = VELVO_SEARCH_PARAMS_INIT;
  params.phrase = "weather";
  params.perpage = 2;
  params.user_id = nullptr;  // NULL text: not sent, as an empty one
  ASSERT_EQ(velvo_search_music(music, &params, onMusicList, &host, onRelease), VELVO_ACCEPTED);
  // Waits for the release and not for the answer: the release comes after the last call, so the
  // plain members are settled and can be read without the mutex.
  ASSERT_TRUE(host.released.waitFor(1));
  EXPECT_EQ(host.seen(), (std::vector<std::string>{"list", "release"}));
  EXPECT_EQ(host.success, 1);
  EXPECT_EQ(host.code, 200);
  EXPECT_EQ(host.total, 41);
  EXPECT_EQ(host.titles, (std::vector<std::string>{"11:Rain:mp3:1", "12:Snow:wav:0"}));
  EXPECT_EQ(host.tags, (std::vector<std::string>{"g/Pop/2"}));
  // The page, the page size and the flag travel as text, the names are in alphabetical order, the
  // members left unset are not sent, and the body ends with a newline.
  EXPECT_EQ(gateway->serviceRequests().back().body,
            "{\"desc\":\"false\",\"page\":\"1\",\"perpage\":\"2\",\"phrase\":\"weather\"}\n");
}

// Each of a track's tag lists comes with its own count: reading one list by
// another's count would go past its end or leave tags out.
TEST_F(CapiService, EachTagListOfATrackHasItsOwnCount) {
  gateway->setAnswer(kSearchPath, 200, R"({"code":200,"data":{"total":2,"musics":[
      {"id":21,"displayTitle":"Dawn","assetFormat":"mp3","genres":[{"code":"g","count":1,"name":"Folk"}],
       "keywords":[{"code":"k1","count":1,"name":"morning"},{"code":"k2","count":1,"name":"birds"}],
       "moods":[{"code":"m1","count":1,"name":"calm"},{"code":"m2","count":1,"name":"bright"},
                {"code":"m3","count":1,"name":"slow"}]},
      {"id":22,"displayTitle":"Dusk","assetFormat":"wav",
       "keywords":[{"code":"k3","count":1,"name":"evening"}]}]}})");
  HostRecord host;
  // Value-initialised and not from the macro, so page and perpage are 0. That does not matter
  // here, as the test looks at the lists alone, but struct_size has to be set or the call would be
  // refused.
  velvo_search_params params{};
  params.struct_size = sizeof params;
  ASSERT_EQ(velvo_search_music(music, &params, onMusicList, &host, onRelease), VELVO_ACCEPTED);
  ASSERT_TRUE(host.released.waitFor(1));
  EXPECT_EQ(host.titles, (std::vector<std::string>{"21:Dawn:mp3:0", "22:Dusk:wav:0"}));
  EXPECT_EQ(host.tags, (std::vector<std::string>{"g/Folk/1"}));
  // Track 21 has 1 genre, 2 keywords and 3 moods, and track 22 has 0, 1 and 0. As the counts of
  // track 21 all differ, reading a list by a neighbour's count would change at least one of these
  // results.
  EXPECT_EQ(host.keywords, (std::vector<std::string>{"morning", "birds", "evening"}));
  EXPECT_EQ(host.moods, (std::vector<std::string>{"calm", "bright", "slow"}));
}

// A host built against an older, shorter record: the members it lacks are
// never read and take the class's defaults, page 1 of 20 among them (the
// bytes after the record are poisoned).
TEST_F(CapiService, ShortRecordLeavesLaterMembersAtTheirDefaults) {
  gateway->setAnswer(kSearchPath, 200, R"({"code":200,"data":{"total":0,"musics":[]}})");
  struct Case {
    const char* name;
    uint32_t size;
    const char* body;
  };
  // offsetof a member is the size of a record that ends just before it. The same perpage 4 and
  // page 2 are set in each case, and the body shows them as far as the size reaches: 4 and 2, then
  // 4 with the default page 1, then the defaults 20 and 1.
  const Case cases[] = {
      {"up to the phrase", offsetof(velvo_search_params, phrase),
       "{\"aggregation_type\":\"a\",\"desc\":\"false\",\"page\":\"2\",\"perpage\":\"4\"}\n"},
      {"up to perpage", offsetof(velvo_search_params, page),
       "{\"aggregation_type\":\"a\",\"desc\":\"false\",\"page\":\"1\",\"perpage\":\"4\"}\n"},
      {"aggregation type alone", offsetof(velvo_search_params, perpage),
       "{\"aggregation_type\":\"a\",\"desc\":\"false\",\"page\":\"1\",\"perpage\":\"20\"}\n"},
  };
  for (const Case& c : cases) {
    struct Padded {
      velvo_search_params params;
      char poison[8];
    } padded;
    // Fills the record as well as the bytes after it, so a member the test does not set holds
    // neither zero nor a usable pointer. Reading one past struct_size would alter the body or
    // follow a wild address.
    std::memset(&padded, 0xA5, sizeof padded);
    padded.params.struct_size = c.size;
    padded.params.aggregation_type = "a";
    padded.params.perpage = 4;
    padded.params.page = 2;
    HostRecord host;
    ASSERT_EQ(velvo_search_music(music, &padded.params, onMusicList, &host, onRelease), VELVO_ACCEPTED)
        << c.name;
    ASSERT_TRUE(host.released.waitFor(1)) << c.name;
    // The wait above makes sure that this case's request is the last one the gateway has stored,
    // so back() cannot be the one from the case before.
    EXPECT_EQ(gateway->serviceRequests().back().body, c.body) << c.name;
  }
}

// Each _INIT macro gives the class's defaults: a search of the first page
// of 20, and nothing set in the other records.
TEST_F(CapiService, InitMacrosGiveTheClasssDefaults) {
  gateway->setAnswer(kSearchPath, 200, R"({"code":200,"data":{"total":0,"musics":[]}})");
  const velvo_search_params params = VELVO_SEARCH_PARAMS_INIT;
  EXPECT_EQ(params.struct_size, sizeof(velvo_search_params));
  // Compared with a default-made MusicSearchParams and not with literal numbers, so the macro and
  // the class have to be changed together.
  EXPECT_EQ(params.page, MusicSearchParams().page);
  EXPECT_EQ(params.perpage, MusicSearchParams().perpage);
  HostRecord host;
  ASSERT_EQ(velvo_search_music(music, &params, onMusicList, &host, onRelease), VELVO_ACCEPTED);
  ASSERT_TRUE(host.released.waitFor(1));
  EXPECT_EQ(host.code, 200);
  EXPECT_EQ(gateway->serviceRequests().back().body,
            "{\"desc\":\"false\",\"page\":\"1\",\"perpage\":\"20\"}\n");

  const velvo_download_request request = VELVO_DOWNLOAD_REQUEST_INIT;
  EXPECT_EQ(request.struct_size, sizeof(velvo_download_request));
  EXPECT_EQ(request.format, nullptr);
  const velvo_play_options options = VELVO_PLAY_OPTIONS_INIT;
  EXPECT_EQ(options.struct_size, sizeof(velvo_play_options));
  EXPECT_EQ(options.on_tick, nullptr);
  EXPECT_EQ(options.end_release, nullptr);
  const velvo_gateway_config config = VELVO_GATEWAY_CONFIG_INIT;
  EXPECT_EQ(config.struct_size, sizeof(velvo_gateway_config));
  EXPECT_EQ(config.caFile, nullptr);
  // The same macros once more, expanded and measured by the C compiler.
  EXPECT_EQ(c_init_records_sized(), 1);
}

TEST_F(CapiService, InspireSearchAndViewArriveAsRecords) {
  gateway->setAnswer(kInspirePath, 200, R"({"code":200,"data":{"total":1,"inspires":[
      {"id":77,"title":"Calm","tags":[{"code":"c","count":1,"name":"Quiet"}]}]}})");
  gateway->setAnswer(kViewPath, 200, R"({"code":200,"data":{"total":3,"musics":[{"id":5,"displayTitle":"Sea","assetFormat":"wav"}]}})");
  HostRecord inspire;
  ASSERT_EQ(velvo_search_inspire(music, 1, 10, "calm", "127.0.0.1", onInspireList, &inspire, onRelease),
            VELVO_ACCEPTED);
  HostRecord view;
  // Started while the inspire search may still be running. Each call has a HostRecord of its own,
  // so the answers cannot mix, whichever comes first.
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
  const velvo_search_params params = VELVO_SEARCH_PARAMS_INIT;
  // Value-initialised, so its struct_size is 0, which marks a record that was never filled in.
  velvo_search_params unsized{};
  velvo_download_request download = VELVO_DOWNLOAD_REQUEST_INIT;
  download.format = "wav";
  struct Case {
    const char* name;
    // The call takes the HostRecord as an argument, so the loop can give each case a fresh one.
    // The other arguments are captured by reference and live as long as the table.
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
    // There is no wait before seen() is read: the release has to have run by the time the call
    // returns. Exactly one event also shows that neither the callable nor a second release ran.
    HostRecord host;
    EXPECT_EQ(c.call(host), VELVO_INVALID_ARGUMENT) << c.name;
    EXPECT_EQ(host.seen(), (std::vector<std::string>{"release"})) << c.name;
  }
  int released = 0;
  EXPECT_EQ(c_search_with_null_handle(&released), VELVO_INVALID_ARGUMENT);
  EXPECT_EQ(released, 1);
  released = 0;
  // The callback setters report a refusal as 0 and not as VELVO_INVALID_ARGUMENT, but they release
  // `user` in the same way.
  EXPECT_EQ(c_state_callback_on_null_handle(&released), 0);
  EXPECT_EQ(released, 1);
}

TEST_F(CapiService, DownloadReportsProgressThenCompletionIntoTheCache) {
  answerDownloadsWithFiles();
  const std::string content = servedTone("31.wav", 0.5);
  HostRecord host;
  velvo_download_request request = VELVO_DOWNLOAD_REQUEST_INIT;
  request.userPin = "pin";
  request.resourceId = 31;
  request.format = "wav";
  request.ip = "127.0.0.1";
  ASSERT_EQ(velvo_download_music(music, &request, onProgress, onComplete, &host, onRelease), VELVO_ACCEPTED);
  ASSERT_TRUE(host.released.waitFor(1));
  // The order is the rule under test: progress before completion, and the release after both.
  // However many progress calls came, they show as one event.
  EXPECT_EQ(host.seen(), (std::vector<std::string>{"progress", "complete", "release"}));
  EXPECT_EQ(host.success, 1);
  EXPECT_EQ(host.code, VELVO_DOWNLOADED);
  ASSERT_FALSE(host.percents.empty());
  // The last report has to be 100, whatever steps came before it.
  EXPECT_EQ(host.percents.back(), 100);
  EXPECT_EQ(velvo_test::readFile(host.path), content);

  // The returned text belongs to the caller, who gives it back through velvo_string_free. For
  // track 32, which is not cached, the answer is NULL and there is nothing to free.
  char* path = velvo_local_music_path(music, 31, "wav");
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(std::string(path), host.path);
  velvo_string_free(path);
  EXPECT_EQ(velvo_local_music_path(music, 32, "wav"), nullptr);

  // The list and the items it points to belong to the caller until velvo_cached_music_list_free,
  // so `cached` is read before that call and not after it.
  velvo_cached_music_list* list = velvo_cached_music_get();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->struct_size, sizeof(velvo_cached_music_list));
  ASSERT_EQ(list->count, 1u);
  const velvo_cached_music& cached = *list->items[0];
  EXPECT_EQ(cached.struct_size, sizeof(velvo_cached_music));
  EXPECT_EQ(cached.id, 31);
  EXPECT_STREQ(cached.format, "wav");
  EXPECT_EQ(std::string(cached.path), host.path);
  EXPECT_EQ(cached.bytes, static_cast<int64_t>(content.size()));
  velvo_cached_music_list_free(list);
  // The cache holds one file, so its size is that file's size. The first removal answers 1, the
  // second finds nothing and answers 0, and the size is back to 0.
  EXPECT_EQ(velvo_cache_size(), static_cast<int64_t>(content.size()));
  EXPECT_EQ(velvo_remove_cached_music(31, "wav"), 1);
  EXPECT_EQ(velvo_remove_cached_music(31, "wav"), 0);
  EXPECT_EQ(velvo_cache_size(), 0);
}

TEST_F(CapiService, DownloadWithUnsafeFormatAnswersTheLibrarysCode) {
  HostRecord host;
  velvo_download_request request = VELVO_DOWNLOAD_REQUEST_INIT;
  request.resourceId = 3;
  // Used as a file extension, this text would bring a path separator and a step to the parent
  // folder into the cached file's name.
  request.format = "../x";
  // The call is accepted, as its arguments are complete. The format is judged within the download,
  // so its code comes through onComplete. NULL for the progress callable is allowed.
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
  // The file is really served, so the download could succeed if the cancel had no effect.
  servedTone("51.wav", 0.2);
  HostRecord host;
  velvo_download_request request = VELVO_DOWNLOAD_REQUEST_INIT;
  request.resourceId = 51;
  request.format = "wav";
  ASSERT_EQ(velvo_download_music(music, &request, onProgress, onComplete, &host, onRelease), VELVO_ACCEPTED);
  // Answers 1 because the download is still pending: the endpoint holds its answer back for 1500
  // ms.
  EXPECT_EQ(velvo_cancel_download(music, 51), 1);
  // Waits for the completion alone, because the release may come later than the cancelled answer.
  // Reading code and success is in order here, since onComplete wrote them before it arrived.
  ASSERT_TRUE(host.answered.waitFor(1));
  EXPECT_EQ(host.code, VELVO_CANCELLED);
  EXPECT_EQ(host.success, 0);
  // Once the cancelled completion has been reported there is nothing left to cancel for this
  // track, so the same call now answers 0.
  EXPECT_EQ(velvo_cancel_download(music, 51), 0);
  EXPECT_EQ(velvo_cancel_download(nullptr, 51), 0);
  ASSERT_TRUE(host.released.waitFor(1, std::chrono::seconds(60)));
  EXPECT_EQ(host.seen().back(), "release");
  EXPECT_EQ(velvo_local_music_path(music, 51, "wav"), nullptr);
}

// Keeps the status in the event, so a track that plays to its end shows as "end 1".
void VELVO_CALL onEnd(void* user, uint32_t status) {
  record(user).add("end " + std::to_string(status));
  record(user).answered.arrive();
}

int32_t VELVO_CALL onTickCount(void* user, int64_t id) {
  record(user).add("tick " + std::to_string(id));
  return 1;  // one tick is enough
}

TEST_F(CapiService, PlaybackTicksEndsAndReleasesThroughFunctionPointers) {
  // Written straight into the music folder, the tone counts as cached and can be played without
  // the gateway. It lasts 1.2 s, so its length in milliseconds is above the 1000 checked below.
  velvo_test::writeWavTone(work.path() / "music" / "41.wav", 1.2);
  HostRecord ticks;
  HostRecord end;
  velvo_play_options options = VELVO_PLAY_OPTIONS_INIT;
  options.on_tick = onTickCount;
  // The tick and the end callable each have a user and a release of their own. Two records show
  // which of them was let go and when.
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
  // There is no end to wait for here, so the test sleeps past the 1.2 s of the tone to give the
  // tick its time.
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
  // Both callables now share one record, so a single failed play has to leave two releases in it,
  // one for each.
  options.tick_user = &missing;
  options.end_user = &missing;
  // Track 42 has no file. The play starts nothing, and both releases have run when it returns, as
  // seen() is read without a wait.
  EXPECT_EQ(velvo_play_music(music, 42, "wav", &options), VELVO_PLAY_NOT_CACHED);
  EXPECT_EQ(missing.seen(), (std::vector<std::string>{"release", "release"}));
  // A record never filled in (struct_size 0) is refused, its releases run.
  HostRecord unsized;
  velvo_play_options zero = options;
  // The copy still has all its callables set; the size alone makes it count as never filled in.
  zero.struct_size = 0;
  zero.tick_user = &unsized;
  zero.end_user = &unsized;
  EXPECT_EQ(velvo_play_music(music, 41, "wav", &zero), VELVO_PLAY_FAILED);
  EXPECT_EQ(unsized.seen(), (std::vector<std::string>{"release", "release"}));
  // NULL options are no fault in themselves, as other tests play that way. The NULL handle is what
  // fails here.
  EXPECT_EQ(velvo_play_music(nullptr, 41, "wav", nullptr), VELVO_PLAY_FAILED);
  EXPECT_EQ(velvo_pause_music(nullptr), 0);
  EXPECT_EQ(velvo_music_position(nullptr), 0);
}

// A release function in a member past the record's struct_size: the
// library must never read it, let alone call it. Counted here, since the
// user it would be called with may lie past the record too.
std::atomic<int> releasesPastTheRecord{0};
void VELVO_CALL onReleaseNotGiven(void*) { ++releasesPastTheRecord; }

// A host built against an older, shorter play-options record: each member
// past its struct_size is left unread, a release function among them, and
// those it covers still work. Every member is set, those past the record
// to what must never be called.
TEST_F(CapiService, ShortPlayOptionsRecordNeverCallsWhatLiesPastIt) {
  velvo_test::writeWavTone(work.path() / "music" / "43.wav", 0.3);
  struct Case {
    const char* name;
    std::size_t size;
    std::vector<std::string> ticks;  // what the tick's user saw (no on_tick: its release alone)
    std::vector<std::string> ends;   // what the end's user saw (elsewhere than on Windows)
  };
  // Each size ends just before the member named in its offsetof. The first two cover tick_release,
  // so the tick's user is released although there is no on_tick. The first one also covers on_end
  // and end_user but not end_release, so the end is reported and never released.
  const Case kCases[] = {
      {"up to end_user", offsetof(velvo_play_options, end_release), {"release"}, {"end 1"}},
      {"up to the window", offsetof(velvo_play_options, on_end), {"release"}, {}},
      {"up to tick_user", offsetof(velvo_play_options, tick_release), {}, {}},
  };
  // A member is covered only when the whole pointer lies within the size: where pointers take 8
  // bytes, one at offset 16 needs a size of at least 24.
  const auto covers = [](std::size_t size, std::size_t offset) { return size >= offset + sizeof(void*); };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    releasesPastTheRecord = 0;
    HostRecord ticks;
    HostRecord end;
    // The bytes after the record are the host's, not the library's: poisoned.
    struct Padded {
      velvo_play_options options;
      char poison[8];
    } padded;
    std::memset(&padded, 0xA5, sizeof padded);
    padded.options.struct_size = static_cast<uint32_t>(c.size);
    padded.options.on_tick = nullptr;
    padded.options.tick_user = &ticks;
    // A covered release is the real one and is expected to run. Past the record it becomes the
    // counting one, which must stay at 0.
    padded.options.tick_release =
        covers(c.size, offsetof(velvo_play_options, tick_release)) ? onRelease : onReleaseNotGiven;
    padded.options.window = nullptr;
    padded.options.on_end = onEnd;
    padded.options.end_user = &end;
    // Set without a condition, because even the longest of the three sizes stops right before
    // end_release.
    padded.options.end_release = onReleaseNotGiven;
    ASSERT_EQ(velvo_play_music(music, 43, "wav", &padded.options), VELVO_PLAY_STARTED);
#if !defined(_WIN32)
    // Where the size covers on_end, the track is left to play out. In the other cases there is no
    // call to wait for and the stop follows at once.
    if (!c.ends.empty()) {
      ASSERT_TRUE(end.answered.waitFor(1, std::chrono::seconds(60))) << "the track never ended";
    }
#endif
    // The records are read straight after this, so the releases due to the tick's user have to
    // have run when the stop returns.
    EXPECT_EQ(velvo_stop_music(music), 1);
    EXPECT_EQ(releasesPastTheRecord.load(), 0) << "a release function past the record was called";
    EXPECT_EQ(ticks.seen(), c.ticks);
#if defined(_WIN32)
    EXPECT_EQ(end.seen(), std::vector<std::string>{}) << "on_end is ignored on Windows";
#else
    EXPECT_EQ(end.seen(), c.ends);
#endif
  }
}

// A C host's callable that destroys its own handle, or calls every
// playback operation of it, from inside: served or refused, never a crash
// or a hang, and its `user` released once.
struct ReentrantHost {
  // Taken with exchange(nullptr) by whoever destroys the handle, the callable or the test, so
  // exactly one of them gets the pointer and the other gets null.
  std::atomic<velvo_music*> handle{nullptr};
  bool destroys = false;
  std::atomic<int> calls{0};
  HostRecord record;
  std::mutex guard;  // guards failure; the reporting thread and the test
  std::string failure;  // the device's words of the first Failed state

  void failed(const char* error) {
    std::lock_guard<std::mutex> lock(guard);
    // Keeps the first failure and ignores later ones. A NULL or empty error is stored as "(no
    // words)", so that an empty text goes on meaning that no failure was reported.
    if (failure.empty()) failure = error != nullptr && *error != '\0' ? error : "(no words)";
  }
  std::string failureWords() {
    std::lock_guard<std::mutex> lock(guard);
    return failure;
  }

  // The work done inside the callable, once per host. In a destroying case it gives up the handle,
  // and otherwise it runs through the playback operations of the handle that is calling it.
  void act() {
    // The first call acts and later ones return at once. Without this the play and stop below
    // could bring the state callable back in here again and again.
    if (calls++ > 0) return;
    if (destroys) {
      // The host is still used after the handle is gone, which works because the test owns the
      // ReentrantHost and keeps it until the library is idle.
      if (velvo_music* gone = handle.exchange(nullptr)) velvo_music_destroy(gone);
    } else if (velvo_music* self = handle.load()) {
      velvo_music_length(self);
      velvo_music_position(self);
      velvo_pause_music(self);
      velvo_resume_music(self);
      velvo_seek_music(self, 50);
      velvo_set_music_volume(self, 40);
      velvo_set_tick_interval(self, 500);
      velvo_stop_music(self);
      // Starts the same track anew from within the callable, just after stopping it. The close
      // that follows leaves nothing playing for the test to clean up.
      velvo_play_music(self, 43, "wav", nullptr);
      velvo_close_music(self);
    }
    // Arrives after the operations have returned, so a call that hangs shows up as a timeout in
    // the test.
    record.answered.arrive();
  }
};

ReentrantHost& reentrant(void* user) { return *static_cast<ReentrantHost*>(user); }
void VELVO_CALL reentrantState(void* user, int32_t state, const char* error) {
  // The words are stored before act(), since act() wakes the test, which may then read them.
  if (state == VELVO_STATE_FAILED) reentrant(user).failed(error);
  reentrant(user).act();
}
void VELVO_CALL reentrantEnd(void* user, uint32_t) { reentrant(user).act(); }
int32_t VELVO_CALL reentrantTick(void* user, int64_t) {
  reentrant(user).act();
  // 0 lets the ticks go on, unlike the 1 of onTickCount, so act() has to cope with being called
  // again.
  return 0;
}
// Adds the event without arriving. The test waits for the whole library to be idle instead, and by
// then the release has to be there.
void VELVO_CALL reentrantRelease(void* user) { reentrant(user).record.add("release"); }

TEST_F(CapiService, ACallableMayDestroyOrCallItsHandle) {
  velvo_set_music_loop(music, 0);
  velvo_test::writeWavTone(work.path() / "music" / "43.wav", 0.6);
  enum class Through { State, End, Tick };
  struct Case {
    const char* name;
    Through through;
    bool destroys;
  };
  const Case cases[] = {
      {"state destroys", Through::State, true},  {"state calls", Through::State, false},
#if !defined(_WIN32)
      {"end destroys", Through::End, true},      {"end calls", Through::End, false},
#endif
      {"tick destroys", Through::Tick, true},    {"tick calls", Through::Tick, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, so the call counter and the events start empty.
    ReentrantHost host;
    host.destroys = c.destroys;
    velvo_music* handle = velvo_music_create();
    ASSERT_NE(handle, nullptr);
    // Stored before any callable is registered, so that act() finds the handle from its first call
    // on.
    host.handle = handle;
    velvo_play_options options{};
    options.struct_size = sizeof options;
    if (c.through == Through::State) {
      ASSERT_EQ(velvo_set_playback_state_callback(handle, reentrantState, &host, reentrantRelease), 1);
    } else if (c.through == Through::End) {
      options.on_end = reentrantEnd;
      options.end_user = &host;
      options.end_release = reentrantRelease;
    } else {
      options.on_tick = reentrantTick;
      options.tick_user = &host;
      options.tick_release = reentrantRelease;
    }
    // On a failure the handle is still let go, and the library's threads
    // waited for, before `host`, which its callables point at, goes.
    const bool started = velvo_play_music(handle, 43, "wav", &options) == VELVO_PLAY_STARTED;
    // A state callable also hears of a play that failed, so one arrival is due in either case. The
    // end and tick callables are not called when nothing started, so the count to wait for is then
    // 0.
    EXPECT_TRUE(host.record.answered.waitFor(started || c.through == Through::State ? 1 : 0,
                                             std::chrono::seconds(60)));
    // A state callable hears why the play failed.
    EXPECT_TRUE(started) << host.failureWords();
    // Gets null when the callable has already destroyed the handle, which keeps it from being
    // destroyed twice.
    if (velvo_music* left = host.handle.exchange(nullptr)) velvo_music_destroy(left);
    // After this no thread of the library can still be using `host`, and the release has run, so
    // seen() below needs no waiter.
    ASSERT_EQ(velvo_wait_until_idle(60000), 1);
    if (!started) continue;
    EXPECT_EQ(host.record.seen(), (std::vector<std::string>{"release"}));
  }
}

// The event is "state", the number, a space and the error text, so a state without an error ends
// in a space, as in "state 0 ". The joining needs an error that is not NULL.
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
  // Two arrivals: one for Playing, one for Completed. The tone lasts 0.3 s, so most of the minute
  // is there for a slow machine.
  ASSERT_TRUE(first.answered.waitFor(2, std::chrono::seconds(60)));
  EXPECT_EQ(first.seen(), (std::vector<std::string>{"state 0 ", "state 3 "}));

  HostRecord second;
  ASSERT_EQ(velvo_set_playback_state_callback(music, onState, &second, onRelease), 1);
  // The replaced callable may be let go a little after the setter returns, so its release is
  // waited for.
  ASSERT_TRUE(first.released.waitFor(1));
  EXPECT_EQ(first.seen(), (std::vector<std::string>{"state 0 ", "state 3 ", "release"}));
  // Closed first: a destroyed handle leaves its device open.
  EXPECT_EQ(velvo_close_music(music), 1);
  velvo_music_destroy(music);
  // Keeps TearDown from stopping and destroying the same handle again.
  music = nullptr;
  ASSERT_TRUE(second.released.waitFor(1));
  EXPECT_EQ(second.seen().back(), "release");
  // The count, unlike the event at the end of the list, shows that there was no second release for
  // either user.
  EXPECT_EQ(second.released.arrived(), 1);
  EXPECT_EQ(first.released.arrived(), 1);

  // NULL removes the callable; a NULL handle refuses and releases at once.
  velvo_music* other = velvo_music_create();
  ASSERT_NE(other, nullptr);
  HostRecord removed;
  ASSERT_EQ(velvo_set_playback_state_callback(other, onState, &removed, onRelease), 1);
  HostRecord none;
  // Answers 1, because removing is a valid request. There is no callable to keep `none` for, so it
  // is released before the call returns, while `removed` belongs to the callable taken away and is
  // waited for.
  EXPECT_EQ(velvo_set_playback_state_callback(other, nullptr, &none, onRelease), 1);
  EXPECT_EQ(none.seen(), (std::vector<std::string>{"release"}));
  ASSERT_TRUE(removed.released.waitFor(1));
  HostRecord refused;
  EXPECT_EQ(velvo_set_playback_state_callback(nullptr, onState, &refused, onRelease), 0);
  EXPECT_EQ(refused.seen(), (std::vector<std::string>{"release"}));
  velvo_music_destroy(other);
  // Destroying the handle must not release a second time what the removal has already let go.
  EXPECT_EQ(removed.seen(), (std::vector<std::string>{"release"}));
}

// A C host's PCM: the format record (a short one keeps the defaults of
// what it lacks), pulls, the callable with its user released once, and
// the refusals.
void VELVO_CALL onPcm(void* user, int64_t, const int16_t*, int32_t frames, int64_t) {
  // Notes just the number of frames. The samples and the positions are looked at through the pulls
  // instead.
  record(user).add("pcm " + std::to_string(frames));
  record(user).answered.arrive();
}

TEST_F(CapiService, PcmArrivesThroughPullsAndTheCallable) {
  velvo_set_music_loop(music, 0);
  velvo_test::writeWavTone(work.path() / "music" / "62.wav", 1.0, 8000, 440.0);
  EXPECT_EQ(velvo_set_music_output(music, 3), 0) << "no such output";
  ASSERT_EQ(velvo_set_music_output(music, VELVO_OUTPUT_PUBLISH), 1);
  velvo_pcm_format format = VELVO_PCM_FORMAT_INIT;
  format.sample_rate = 7999;
  EXPECT_EQ(velvo_set_pcm_format(music, &format), 0);
  // A record of an older header that ends before `channels`.
  format.sample_rate = 16000;
  format.channels = 1;
  // The size ends before `channels`, so the 1 set above has to be ignored and the default of two
  // channels kept. The sample rate lies within the size and is taken.
  format.struct_size = static_cast<uint32_t>(offsetof(velvo_pcm_format, channels));
  ASSERT_EQ(velvo_set_pcm_format(music, &format), 1);
  EXPECT_EQ(velvo_set_publish_volume(music, 101), 0);
  ASSERT_EQ(velvo_set_publish_volume(music, 100), 1);
  ASSERT_EQ(velvo_play_music(music, 62, "wav", nullptr), VELVO_PLAY_STARTED);
  // Room for 160 frames of two samples each, 320 values. With the channel count ignored as above,
  // a buffer for one channel would be overrun.
  std::vector<int16_t> chunk(2 * 160);
  int64_t position = -1;
  int32_t got = 0;
  // A pull answers 0 until frames are ready. 6000 tries with 10 ms between them allow about a
  // minute.
  for (int i = 0; i < 6000 && got == 0; ++i) {
    got = velvo_read_music_pcm(music, chunk.data(), 160, &position);
    if (got == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(got, 160) << "10 ms of 16 kHz, two channels by default";
  // The first frames pulled start at the beginning of the track.
  EXPECT_EQ(position, 0);
  EXPECT_EQ(velvo_read_music_pcm(music, nullptr, 160, &position), 0);
  EXPECT_EQ(velvo_read_music_pcm(nullptr, chunk.data(), 160, &position), 0);

  HostRecord pushed;
  ASSERT_EQ(velvo_set_pcm_callback(music, onPcm, &pushed, onRelease), 1);
  // Three arrivals show that the callable goes on being called and is not served just once.
  ASSERT_TRUE(pushed.answered.waitFor(3, std::chrono::seconds(60)));
  // While a callable is set a pull gets nothing, so the two ways of taking PCM never share out one
  // track between them.
  EXPECT_EQ(velvo_read_music_pcm(music, chunk.data(), 160, &position), 0) << "the callable takes the PCM";
  EXPECT_EQ(pushed.seen().front(), "pcm 160");
  HostRecord none;
  ASSERT_EQ(velvo_set_pcm_callback(music, nullptr, &none, onRelease), 1);
  EXPECT_EQ(none.seen(), (std::vector<std::string>{"release"}));
  ASSERT_TRUE(pushed.released.waitFor(1));
  EXPECT_EQ(pushed.seen().back(), "release");
  HostRecord refused;
  EXPECT_EQ(velvo_set_pcm_callback(nullptr, onPcm, &refused, onRelease), 0);
  EXPECT_EQ(refused.seen(), (std::vector<std::string>{"release"}));
  EXPECT_EQ(velvo_close_music(music), 1);
  ASSERT_EQ(velvo_set_music_output(music, VELVO_OUTPUT_LOCAL), 1);
}

// Each control answers as the class does, through the handle and without one.
TEST_F(CapiService, PlaybackControlsAnswerAsTheClass) {
  velvo_set_music_loop(music, 0);
  struct Case {
    const char* name;
    std::function<int32_t(velvo_music*)> call;
    int32_t expected;
  };
  // The cases run in this order on one handle and build on each other: after 101 and -1 are
  // refused the volume still reads 100, then 40 is taken and read back. The tick interval is tried
  // on both sides of its limits, with 99 and 1001 refused and 100 and 1000 taken.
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
  // Without a handle the expected value is 0 throughout, for the volume query too, although the
  // same query gives 100 or 40 with one.
  for (const Case& c : idle) EXPECT_EQ(c.call(nullptr), 0) << c.name << ", NULL handle";
  velvo_set_music_loop(nullptr, 1);  // ignored

  // A looping track reports no end; once looping is off it ends as usual.
  velvo_test::writeWavTone(work.path() / "music" / "62.wav", 0.4);
  // Uses the fixture's record and not a local one, because FAIL() below leaves the body while the
  // handle still holds the callable. TearDown destroys the handle before the fixture's members go.
  ASSERT_EQ(velvo_set_playback_state_callback(music, onState, &states, onRelease), 1);
  velvo_set_music_loop(music, 1);
  const int32_t played = velvo_play_music(music, 62, "wav", nullptr);
  if (played != VELVO_PLAY_STARTED) {
    // Gives the Failed state time to arrive. Its text is then put into the message, which would
    // otherwise hold no more than a number.
    states.answered.waitFor(1);  // the device's words
    FAIL() << "play answered " << played << ": " << (states.seen().empty() ? "" : states.seen()[0]);
  }
  EXPECT_EQ(velvo_seek_music(music, 200), 1);
  // The tone lasts 400 ms and the seek goes to 200, so the position is expected near 200, and 50
  // ms of slack are allowed below it.
  const int32_t sought = velvo_music_position(music);
  EXPECT_GE(sought, 150);
  // The track passes its end and starts over (its position falls back
  // below the place sought), and no end was reported on the way.
  ASSERT_TRUE(velvo_test::eventually([&] { return velvo_music_position(music) + 100 < sought; }))
      << "the looping track never started over";
  // After at least one full pass there is still nothing but the Playing state, so starting over is
  // reported neither as an end nor as a new start.
  EXPECT_EQ(states.seen(), (std::vector<std::string>{"state 0 "}));
  // Switched off while the track plays, so the pass now under way is the last and Completed
  // follows it.
  velvo_set_music_loop(music, 0);
  ASSERT_TRUE(states.answered.waitFor(2, std::chrono::seconds(60)));
  EXPECT_EQ(states.seen(), (std::vector<std::string>{"state 0 ", "state 3 "}));
  EXPECT_EQ(velvo_close_music(music), 1);
  // Destroyed here and not in TearDown, so that the release of the last callable can be checked
  // within the test.
  velvo_music_destroy(music);
  music = nullptr;
  ASSERT_TRUE(states.released.waitFor(1));
}

TEST_F(CapiService, WaitUntilIdleAfterDestroyAnswersOne) {
  gateway->setAnswer(kSearchPath, 200, R"({"code":200,"data":{"total":0,"musics":[]}})");
  HostRecord host;
  const velvo_search_params params = VELVO_SEARCH_PARAMS_INIT;
  ASSERT_EQ(velvo_search_music(music, &params, onMusicList, &host, onRelease), VELVO_ACCEPTED);
  // The search may still be waiting for its answer. The callable must be called and let go all the
  // same, though the handle it was started with is gone.
  velvo_music_destroy(music);
  music = nullptr;
  // Waits up to 20 s, and 1 means that idle was reached. The record is then read without a waiter
  // of its own.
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
  // What is stored is the music folder inside the directory that was given, with a separator at
  // its end.
  EXPECT_EQ(std::string(stored), work.slashed() + "music" + velvo_test::kSeparator);
  velvo_string_free(stored);
  // Freeing NULL is allowed, so a host need not test what it got.
  velvo_string_free(nullptr);
}

TEST(CapiProcess, GatewayInfoNamesTheSettingsWithoutTheSecret) {
  velvo_gateway_info* info = velvo_gateway_info_get();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->struct_size, sizeof(velvo_gateway_info));
  EXPECT_EQ(std::string(info->baseUrl), gateway->baseUrl());
  // These two sources show that the values come from the environment, so this test has to run
  // before one that configures the gateway.
  EXPECT_EQ(info->baseUrlSource, VELVO_SOURCE_ENVIRONMENT);
  EXPECT_STREQ(info->accessKeyId, "0123456789ABCDEF0123456789ABCDEF");
  // The secret is reported as a flag and a source, not as text.
  EXPECT_EQ(info->secretSet, 1);
  EXPECT_EQ(info->secretSource, VELVO_SOURCE_ENVIRONMENT);
  velvo_gateway_info_free(info);
  velvo_gateway_info_free(nullptr);
}

// A refusal changes nothing but the reason the information gives, in the
// words of the class; a record too short or none at all records nothing.
TEST(CapiProcess, ConfigureGatewayRefusesWhatCannotWorkAndSaysWhy) {
  velvo_gateway_config bad = VELVO_GATEWAY_CONFIG_INIT;
  // All that is wrong here is the path after the port: a base address is a scheme, a host and
  // perhaps a port.
  bad.baseUrl = "http://127.0.0.1:1/path";
  bad.accessKeyId = "key";
  bad.secretAccessKey = "secret";
  EXPECT_EQ(velvo_configure_gateway(&bad), 0);
  velvo_gateway_info* info = velvo_gateway_info_get();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->baseUrlSource, VELVO_SOURCE_ENVIRONMENT);
  EXPECT_STREQ(info->configureError, "baseUrl: is not \"http://\" or \"https://\" and a host (and port) alone");
  // The text is compared with the class's own as well, so the C record cannot word the reason
  // differently.
  EXPECT_EQ(std::string(info->configureError), VelvoMusicWrapper::gatewayInfo().configureError);
  velvo_gateway_info_free(info);

  velvo_gateway_config keyless = VELVO_GATEWAY_CONFIG_INIT;
  keyless.baseUrl = "http://127.0.0.1:1";
  keyless.secretAccessKey = "secret";
  // Copied from `keyless` and then given size 0, so it is refused for its size before its members
  // matter.
  velvo_gateway_config unsized = keyless;
  unsized.struct_size = 0;
  // The order matters. The missing key is recorded as the reason, and the two refusals after it
  // record nothing, so the text checked below is still the one about accessKeyId.
  EXPECT_EQ(velvo_configure_gateway(&keyless), 0);
  EXPECT_EQ(velvo_configure_gateway(&unsized), 0);
  EXPECT_EQ(velvo_configure_gateway(nullptr), 0);
  info = velvo_gateway_info_get();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->baseUrlSource, VELVO_SOURCE_ENVIRONMENT);
  EXPECT_STREQ(info->configureError, "accessKeyId: is not given");
  velvo_gateway_info_free(info);
}

// The library's own version is the headers', and the project's.
TEST(CapiProcess, VersionIsTheProjectsInEveryForm) {
  EXPECT_EQ(velvo_version(), static_cast<uint32_t>(VELVOMUSIC_VERSION));
  EXPECT_EQ(velvo_version(), VelvoMusicWrapper::version());
  EXPECT_EQ(velvo_version(), static_cast<uint32_t>(VELVOMUSIC_VERSION_NUMBER(
                                 VELVO_TEST_PROJECT_VERSION_MAJOR, VELVO_TEST_PROJECT_VERSION_MINOR,
                                 VELVO_TEST_PROJECT_VERSION_PATCH)));
  // The number holds the major version from bit 16 up, the minor in bits 8 to 15 and the patch in
  // the low 8 bits. Version 1.2.3 would be 65536 + 512 + 3 = 66051.
  EXPECT_EQ(velvo_version() >> 16, static_cast<uint32_t>(VELVOMUSIC_VERSION_MAJOR));
  EXPECT_EQ((velvo_version() >> 8) & 0xFF, static_cast<uint32_t>(VELVOMUSIC_VERSION_MINOR));
  EXPECT_EQ(velvo_version() & 0xFF, static_cast<uint32_t>(VELVOMUSIC_VERSION_PATCH));
  EXPECT_LT(VELVOMUSIC_VERSION_NUMBER(0, 9, 9), VELVOMUSIC_VERSION_NUMBER(1, 0, 0));
  // 255 is the largest patch number that fits: 1.2.255 gives 66303 and 1.3.0 gives 66304, so
  // versions still compare in order as plain numbers.
  EXPECT_LT(VELVOMUSIC_VERSION_NUMBER(1, 2, 255), VELVOMUSIC_VERSION_NUMBER(1, 3, 0));
}

TEST(CapiProcess, EveryCodeHasItsOwnWords) {
  // Besides the named codes there are three plain numbers, which have to get words of their own
  // too.
  const int32_t codes[] = {VELVO_DOWNLOADED, VELVO_UNREADABLE_ANSWER, VELVO_ANSWER_TOO_LARGE,
                           VELVO_NOT_SENT,   VELVO_UNSAFE_FORMAT,     VELVO_CANCELLED,
                           VELVO_INVALID_ARGUMENT, VELVO_OUT_OF_RESOURCES, VELVO_DOWNLOAD_TOO_LARGE,
                           VELVO_NO_WORK_DIRECTORY, VELVO_LOCK_UNUSABLE, 28, 404, 20001};
  std::vector<std::string> texts;
  for (int32_t code : codes) {
    const char* text = velvo_code_text(code);
    ASSERT_NE(text, nullptr) << code;
    EXPECT_GT(std::strlen(text), 0u) << code;
    // Compares the text with all the ones before it, so each pair is looked at once and a text
    // shared by two codes is found wherever they stand.
    for (const std::string& earlier : texts) EXPECT_NE(earlier, text) << code;
    texts.push_back(text);
  }
}

TEST(CapiProcess, NewProcessCallsAreUsableFromC) {
  // No handle exists and nothing ran: idle at once; the NULL-handle
  // controls answer 0.
  EXPECT_EQ(c_process_limits(), 1);
  TempDir work;
  // The call fills this in on a refusal, and the text is then the caller's to free.
  char* reason = nullptr;
  EXPECT_EQ(c_configure_from_file(velvo_test::utf8(work.path() / "none.json").c_str(), &reason), 0);
  ASSERT_NE(reason, nullptr);
  EXPECT_STREQ(reason, "no such file");
  velvo_string_free(reason);
}

TEST(CapiProcess, RecordsHaveOneLayoutInCAndCpp) {
  // The left side was added up by the C compiler and the right side by the C++ one, from the same
  // header.
  EXPECT_EQ(c_record_sizes(),
            sizeof(velvo_music_item) + sizeof(velvo_inspire_item) + sizeof(velvo_tag_item) +
                sizeof(velvo_play_options) + sizeof(velvo_gateway_info) + sizeof(velvo_cached_music_list) +
                sizeof(velvo_download_request) + sizeof(velvo_gateway_config));
  // struct_size has to come first, because it is what tells how many of the members after it a
  // host's record has. At any other place it could itself lie past a short record.
  EXPECT_EQ(offsetof(velvo_music_item, struct_size), 0u);
  EXPECT_EQ(c_observability_sizes(), sizeof(velvo_call_report) + sizeof(velvo_log_file_options));
  EXPECT_EQ(offsetof(velvo_call_report, struct_size), 0u);
  EXPECT_EQ(offsetof(velvo_log_file_options, struct_size), 0u);
}

TEST(CapiProcess, ReportAndLogCallablesAreTakenAndLetGoFromC) {
  int released = 0;
  velvo_log_file_options defaults{};
  // The four calls are a set and a removal for the report callable and the same for the log
  // callable. Each answers 1.
  EXPECT_EQ(c_observability_from_c(&released, &defaults), 4);
  EXPECT_EQ(released, 2) << "the report callable when removed, the NULL log callable at once";
  EXPECT_EQ(defaults.struct_size, sizeof(velvo_log_file_options));
  EXPECT_EQ(defaults.path, nullptr);
  // 1024 * 1024 bytes, the default of the macro as C expanded it and handed over.
  EXPECT_EQ(defaults.maxBytes, 1048576);
  EXPECT_EQ(defaults.minimum, VELVO_LOG_INFO);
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
    // Points into this object's own string, so the record is good while this SizedConfig lives.
    // The text of a copy would still be that of the first object.
    config.baseUrl = baseUrl.c_str();
    config.region = "cn-north-1";
    config.serviceName = "velvomusic01";
    config.accessKeyId = "0123456789ABCDEF0123456789ABCDEF";
    config.secretAccessKey = "FEDCBA9876543210FEDCBA9876543210";
    // Set only when the size covers the whole pointer. Otherwise the member keeps its 0xA5 bytes,
    // and a library that read it would follow a wild address.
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
  const velvo_search_params params = VELVO_SEARCH_PARAMS_INIT;
  // 12345 is the answer when no handle could be made, the search was refused or the release did
  // not come in time, so a caller comparing with 200 sees each of these as a failure.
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
  // The size ends just before caFile, as in a header that did not have that member yet.
  const SizedConfig older(offsetof(velvo_gateway_config, caFile), nullptr);
  ASSERT_EQ(velvo_configure_gateway(older.get()), 1);
  velvo_gateway_info* info = velvo_gateway_info_get();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->baseUrlSource, VELVO_SOURCE_HOST);
  EXPECT_STREQ(info->caFile, "");
  // Unset and not taken from the host: the poisoned bytes in caFile's place were not read as a
  // path.
  EXPECT_EQ(info->caFileSource, VELVO_SOURCE_UNSET);
  EXPECT_STREQ(info->hostSettingsFile, "");
  EXPECT_STREQ(info->environmentError, "");
  EXPECT_STREQ(info->configureError, "");  // the refusals before are over
  velvo_gateway_info_free(info);
  // The settings are also used for a real request, as the reported values alone would not show
  // that they work.
  EXPECT_EQ(searchCode(work.slashed()), 200);
}

TEST(CapiSettings, CaFileOfTheRecordIsChecked) {
  TempDir work;
  velvo_test::TestCertificateAuthority authority("Capi Test CA");
  const std::string pem = velvo_test::utf8(work.path() / "ca.pem");
  velvo_test::writeFile(pem, authority.pem());
  const std::string junk = velvo_test::utf8(work.path() / "junk.pem");
  velvo_test::writeFile(junk, "no certificate here");

  // The refused record comes first, so the one after it also shows that a refusal does not stand
  // in the way of a good configuration.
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

// A text taken from outside as it came reaches a C host as UTF-8: a CA
// file whose name is not (a POSIX name is bytes) is named with each
// invalid byte as U+FFFD; the class keeps the name as it is.
#if !defined(_WIN32)
TEST(CapiSettings, GatewayInfoTextsAreUtf8) {
  TempDir work;
  velvo_test::TestCertificateAuthority authority("Capi Test CA");
  // The bytes 0xFF and 0xFE never occur in valid UTF-8, so this name cannot be passed on as it is.
  const std::string pem = work.slashed() + "ca-\xff\xfe.pem";
  velvo_test::writeFile(pem, authority.pem());
  const SizedConfig taken(sizeof(velvo_gateway_config), pem.c_str());
  ASSERT_EQ(velvo_configure_gateway(taken.get()), 1);
  velvo_gateway_info* info = velvo_gateway_info_get();
  ASSERT_NE(info, nullptr);
  // Each of the two bad bytes becomes the three bytes EF BF BD, and the rest of the name is
  // unchanged.
  EXPECT_EQ(std::string(info->caFile), work.slashed() + "ca-\xef\xbf\xbd\xef\xbf\xbd.pem");
  EXPECT_EQ(VelvoMusicWrapper::gatewayInfo().caFile, pem);
  velvo_gateway_info_free(info);
}
#endif

TEST(CapiSettings, ConfigureFromFileTakesAGoodFileAndSaysWhyItRefusesOthers) {
  TempDir work;
  const std::string good = velvo_test::utf8(work.path() / "good.json");
  // The address in the file ends in a slash that gateway->baseUrl() does not have. The information
  // is later compared with the address without it, so the slash has to be dropped on the way in.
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
    // A part of the reason that must appear in it. The full text is compared with the class's own.
    const char* words;
  };
  const Case refused[] = {
      {"missing", velvo_test::utf8(work.path() / "missing.json"), "no such file"},
      {"a folder", work.text(), "not a file"},
      {"not JSON", notJson, "not JSON"},
      {"no secret", noSecret, "secretAccessKey"},
  };
  // Held across all the refusals, so the settings can be compared with what they were before the
  // first one.
  velvo_gateway_info* before = velvo_gateway_info_get();
  ASSERT_NE(before, nullptr);
  for (const Case& c : refused) {
    char* reason = nullptr;
    EXPECT_EQ(velvo_configure_gateway_from_file(c.path.c_str(), &reason), 0) << c.name;
    ASSERT_NE(reason, nullptr) << c.name;
    EXPECT_EQ(std::string(reason), VelvoMusicWrapper::configureGatewayFromFile(c.path).reason) << c.name;
    EXPECT_NE(std::string(reason).find(c.words), std::string::npos) << c.name << ": " << reason;
    velvo_gateway_info* refusedInfo = velvo_gateway_info_get();
    ASSERT_NE(refusedInfo, nullptr) << c.name;
    EXPECT_STREQ(refusedInfo->configureError, reason) << c.name;
    velvo_gateway_info_free(refusedInfo);
    velvo_string_free(reason);
    // The reason is optional: with NULL in its place the refusal is the same and no text is handed
    // out.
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
  // A success hands out no text, so there is nothing to free.
  EXPECT_EQ(reason, nullptr);
  info = velvo_gateway_info_get();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(std::string(info->hostSettingsFile), good);
  EXPECT_EQ(info->baseUrlSource, VELVO_SOURCE_HOST);
  EXPECT_EQ(std::string(info->baseUrl), gateway->baseUrl());
  EXPECT_STREQ(info->configureError, "");
  velvo_gateway_info_free(info);
  gateway->setAnswer(kSearchPath, 200, R"({"code":200,"data":{"total":0,"musics":[]}})");
  EXPECT_EQ(searchCode(work.slashed()), 200);
}

// velvo_stream_music refuses what velvo_download_music and velvo_play_music
// refuse, and every release function it was given runs once, refused or
// not.
TEST_F(CapiService, StreamRefusalsReleaseEveryUserOnce) {
  // googletest runs the tests of one suite together, so by default this one runs with the other
  // CapiService tests, before the CapiSettings tests change the gateway, although it stands after
  // them.
  velvo_download_request download = VELVO_DOWNLOAD_REQUEST_INIT;
  download.format = "wav";
  struct Case {
    const char* name;
    // The first three say which arguments are given, and the last sets the play options'
    // struct_size to 0. Each case has exactly one thing wrong, so a refusal can be put down to it.
    bool handle, request, complete, unsizedPlay;
  } const cases[] = {
      {"null handle", false, true, true, false},
      {"null request", true, false, true, false},
      {"null complete", true, true, false, false},
      {"play options never filled in", true, true, true, true},
  };
  for (const Case& c : cases) {
    HostRecord host;
    HostRecord tick;
    HostRecord end;
    velvo_play_options play = VELVO_PLAY_OPTIONS_INIT;
    play.on_tick = [](void*, int64_t) -> int32_t { return 0; };
    play.tick_user = &tick;
    play.tick_release = onRelease;
    play.on_end = [](void*, uint32_t) {};
    play.end_user = &end;
    play.end_release = onRelease;
    if (c.unsizedPlay) play.struct_size = 0;
    EXPECT_EQ(velvo_stream_music(c.handle ? music : nullptr, c.request ? &download : nullptr, onProgress,
                                 c.complete ? onComplete : nullptr, &host, onRelease, &play),
              VELVO_INVALID_ARGUMENT)
        << c.name;
    // Three users were handed over, one for the download and two in the play options. Each has to
    // be released once before the call returns, whichever argument was at fault.
    EXPECT_EQ(host.seen(), (std::vector<std::string>{"release"})) << c.name;
    EXPECT_EQ(tick.seen(), (std::vector<std::string>{"release"})) << c.name;
    EXPECT_EQ(end.seen(), (std::vector<std::string>{"release"})) << c.name;
  }
  EXPECT_EQ(velvo_music_buffered_ms(nullptr), 0);
  EXPECT_EQ(velvo_music_buffered_ms(music), 0) << "nothing open";
}

// A track streamed through the C interface plays in Publish while it
// arrives: the host pulls its PCM, hears Playing and then Completed, the
// download reports once into the cache, and the user is released once.
TEST_F(CapiService, StreamPlaysTheTrackAndReportsTheDownload) {
  answerDownloadsWithFiles();
  const std::string content = servedTone("33.wav", 0.5);
  // This local record hides the fixture's `states`. The callable is removed and its release waited
  // for at the end of the test, before the record goes.
  HostRecord states;
  ASSERT_EQ(velvo_set_playback_state_callback(music, onState, &states, onRelease), 1);
  // The output, the loop and the state callable are set before the stream starts, so they hold
  // from the first frame on.
  ASSERT_EQ(velvo_set_music_output(music, VELVO_OUTPUT_PUBLISH), 1);
  velvo_set_music_loop(music, 0);
  HostRecord host;
  velvo_download_request request = VELVO_DOWNLOAD_REQUEST_INIT;
  request.resourceId = 33;
  request.format = "wav";
  // NULL play options are accepted here: the track plays without a tick or an end callable, and
  // its end is heard through the state callable.
  ASSERT_EQ(velvo_stream_music(music, &request, onProgress, onComplete, &host, onRelease, nullptr), VELVO_ACCEPTED);
  std::vector<int16_t> chunk(480 * 2);
  int64_t frames = 0;
  auto completed = [&] {
    for (const std::string& event : states.seen()) {
      // rfind from position 0 finds the text only at the very start, so this tests for a prefix.
      // The error text after the number does not matter.
      if (event.rfind("state " + std::to_string(VELVO_STATE_COMPLETED), 0) == 0) return true;
    }
    return false;
  };
  // Pulls as a Publish host does, as fast as the frames come.
  ASSERT_TRUE(velvo_test::eventually([&] {
    while (!completed()) {
      const int32_t got = velvo_read_music_pcm(music, chunk.data(), 480, nullptr);
      // No frames are ready yet. Leaving with false lets eventually() try again later, and the
      // frames counted so far are kept, as the count lives outside the lambda.
      if (got == 0) return false;
      frames += got;
    }
    return true;
  }));
  // 19200 frames, which is 0.4 s at 48000 a second. The whole tone of 0.5 s would be 24000, so
  // some may be missing at the edges but not a large part.
  EXPECT_GT(frames, 48000 * 4 / 10);
  ASSERT_TRUE(host.released.waitFor(1));
  EXPECT_EQ(host.seen().back(), "release");
  EXPECT_EQ(host.success, 1);
  EXPECT_EQ(velvo_test::readFile(host.path), content);
  EXPECT_EQ(velvo_music_buffered_ms(music), 0) << "at the end, nothing is left ahead";
  // Removing the callable takes neither a user nor a release. It lets go of `states`, which is
  // waited for before the record leaves its scope.
  ASSERT_EQ(velvo_set_playback_state_callback(music, nullptr, nullptr, nullptr), 1);
  ASSERT_TRUE(states.released.waitFor(1));
}

}  // namespace
