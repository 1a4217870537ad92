// The four service operations end to end through VelvoMusicWrapper::Create,
// against one local gateway for the whole program: the process-wide
// gateway settings are read once, so the gateway's address is put into the
// environment before the first request (the key pair comes from CTest).
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#include <velvomusic/api/ResultCodes.h>
#include <velvomusic/api/VelvoMusicWrapper.h>

#include "api/VelvoMusicWrapperImpl.h"
#include "WrapperServiceSupport.h"
#include "platform/PlayablePath.h"
#include "support/Eventually.h"
#include "support/GatewayReplay.h"
#include "support/GatewayTestSettings.h"
#include "support/Environment.h"
#include "support/Latch.h"
#include "support/Mp3Tone.h"
#include "support/MusicGatewayFixture.h"
#include "support/ProgramGateway.h"
#include "support/TempDir.h"
#include "support/WavWriter.h"

namespace {

using velvo_test::CallRecord;
using velvo_test::DownloadReports;
using velvo_test::ListAnswers;
using velvo_test::MusicGatewayFixture;
using velvo_test::TempDir;

const char kSearchPath[] = "/music/api/resMusic/searchMusic";
const char kInspirePath[] = "/music/api/resMusic/searchInspire";
const char kViewPath[] = "/music/api/resMusic/viewInspire";
const char kDownloadPath[] = "/music/api/resMusic/download";

// Null until the test environment below stores the program's gateway through this variable's
// address, so tests may use it and static initialisers may not.
MusicGatewayFixture* gateway = nullptr;

// Registered by a namespace-scope initialiser because GoogleTest needs its environments before
// RUN_ALL_TESTS. GoogleTest owns and deletes the object; the constant exists for its initialiser
// alone.
const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new velvo_test::ProgramGateway(&gateway));

// Adds the shared gateway to the fixture's own work directory and wrapper. Those two are new for
// each test, but the gateway lives on, so request counts are compared with a count taken earlier
// in the same test.
class WrapperService : public velvo_test::WrapperInWorkDirectory {
 protected:
  // The download endpoint answers with the address of the file named by
  // the request's resource id, "<id>.wav".
  void answerDownloadsWithFiles(int code = 200) {
    // The HTTP status stays 200; `code` goes into the JSON body. It is captured by value because
    // the gateway keeps the responder after this method has returned.
    gateway->setResponder(kDownloadPath, [code](const std::string& body) {
      // 14 is the length of the searched text with its quotes and colon, so start is the first
      // character of the id. For a body with "resourceId":"21" the next quote is two characters
      // on, the id is 21 and the address is that of 21.wav. The body must carry the key in this
      // compact form, without spaces.
      const auto start = body.find("\"resourceId\":\"") + 14;
      const std::string id = body.substr(start, body.find('"', start) - start);
      return MusicGatewayFixture::Answer{
          200,
          R"({"code":)" + std::to_string(code) + R"(,"data":{"downloadId":1,"downloadUrl":")" +
              gateway->fileUrl(id + ".wav") + R"("}})",
          std::chrono::milliseconds(0)};
    });
  }

  std::string servedTone(const std::string& name, double seconds = 1.0) {
    return WrapperInWorkDirectory::servedTone(*gateway, name, seconds);
  }

  std::filesystem::path cacheFile(const std::string& name) const { return music / name; }
};

TEST_F(WrapperService, SearchAnswerReachesTheHost) {
  // Written before the search: the cached flag of item 11 comes from this file, while 12 has none
  // and stays false.
  velvo_test::writeFile(work.path() / "music" / "11.mp3", "x");
  gateway->setAnswer(kSearchPath, 200, R"({"code":200,"message":"ok","data":{"total":41,"musics":[
      {"id":11,"displayTitle":"Rain","assetFormat":"mp3","genres":[{"code":"g","count":2,"name":"Pop"}]},
      {"id":12,"displayTitle":"Snow","assetFormat":"mp3"}]}})");
  ListAnswers<MusicItem> answers;
  MusicSearchParams params;
  params.phrase = "weather";
  params.perpage = 2;
  params.page = 1;
  wrapper->searchMusic(params, answers.callback());
  ASSERT_TRUE(answers.waitFor(1));
  const auto answer = answers.only();
  EXPECT_TRUE(answer.success);
  EXPECT_EQ(answer.code, 200);
  // 41 is the total given in the answer, passed on as it came and not counted from the two items
  // listed.
  EXPECT_EQ(answer.total, 41);
  ASSERT_EQ(answer.items.size(), 2u);
  EXPECT_EQ(answer.items[0].displayTitle, "Rain");
  EXPECT_TRUE(answer.items[0].cached);
  ASSERT_EQ(answer.items[0].genres.size(), 1u);
  EXPECT_FALSE(answer.items[1].cached);

  const auto sent = gateway->serviceRequests().back();
  // Numbers and flags travel as strings, keys ascend and a newline ends the body. desc is sent
  // though the test left it at its default, while the unset user_id has no key at all.
  EXPECT_EQ(sent.body, "{\"desc\":\"false\",\"page\":\"1\",\"perpage\":\"2\",\"phrase\":\"weather\"}\n");
  EXPECT_EQ(velvo_test::expectedAuthorization(sent, velvo_test::gatewaySettings(gateway->baseUrl())),
            sent.header("authorization"));
}

// One service operation, called with fixed arguments; `answered` is called
// from the host callable that receives its answer.
using ServiceCall = std::function<void(VelvoMusicWrapper&, std::function<void()> answered)>;

ServiceCall searchCall(MusicSearchParams params) {
  // params and answered are held by copy: the answer comes on a worker thread, perhaps after this
  // callable and its caller's arguments are gone.
  return [params](VelvoMusicWrapper& wrapper, std::function<void()> answered) {
    wrapper.searchMusic(params, [answered](bool, int, int, const std::vector<MusicItem>&) { answered(); });
  };
}
ServiceCall inspireCall(int page, int perpage, std::string phrase, std::string ip) {
  return [=](VelvoMusicWrapper& wrapper, std::function<void()> answered) {
    wrapper.searchInspire(page, perpage, phrase, ip,
                          [answered](bool, int, int, const std::vector<InspireItem>&) { answered(); });
  };
}
ServiceCall viewCall(int page, int perpage, std::int64_t inspireId) {
  return [=](VelvoMusicWrapper& wrapper, std::function<void()> answered) {
    wrapper.viewInspire(page, perpage, inspireId,
                        [answered](bool, int, int, const std::vector<MusicItem>&) { answered(); });
  };
}
ServiceCall downloadCall(std::string userPin, std::int64_t id, int pinType, std::string ip) {
  return [=](VelvoMusicWrapper& wrapper, std::function<void()> answered) {
    // No progress callable is given, but a completion one is: without it the wrapper would ask for
    // the address and then fetch nothing.
    wrapper.downloadMusic(userPin, id, pinType, "mp3", ip, DownloadProgressCallback(),
                          [answered](std::int64_t, bool, int, const std::string&) { answered(); });
  };
}

// Each operation's arguments arrive under their own keys, the collection's
// id in the view's path: exact paths and bodies, written out by hand in
// ascending key order. Every value differs from the others, so no two
// arguments can trade places unseen.
TEST_F(WrapperService, ArgumentsArriveUnderTheirOwnKeys) {
  MusicSearchParams params;
  params.page = 3;
  params.perpage = 25;
  params.phrase = "rain";
  params.user_id = "u-9";
  struct Case {
    const char* name;
    ServiceCall call;
    std::string path;
    std::string body;
  } cases[] = {
      {"search", searchCall(params), kSearchPath,
       "{\"desc\":\"false\",\"page\":\"3\",\"perpage\":\"25\",\"phrase\":\"rain\",\"user_id\":\"u-9\"}\n"},
      {"inspire", inspireCall(4, 26, "morning", "10.1.2.3"), kInspirePath,
       "{\"ip\":\"10.1.2.3\",\"page\":\"4\",\"perpage\":\"26\",\"phrase\":\"morning\"}\n"},
      {"view", viewCall(5, 27, 12), std::string(kViewPath) + "/12",
       "{\"page\":\"5\",\"perpage\":\"27\"}\n"},
      {"download", downloadCall("pin-7", 1024, 6, "10.1.2.4"), kDownloadPath,
       "{\"ip\":\"10.1.2.4\",\"pinType\":\"6\",\"resourceId\":\"1024\",\"userPin\":\"pin-7\"}\n"},
  };
  const auto settings = velvo_test::gatewaySettings(gateway->baseUrl());
  for (const Case& c : cases) {
    // Takes off a responder that an earlier test may have left on this path, before the fixed
    // answer is set.
    gateway->setResponder(c.path, nullptr);
    // With no downloadUrl in it, the download ends after the endpoint's answer, so one request per
    // case is the whole exchange.
    gateway->setAnswer(c.path, 200, R"({"code":200,"data":{"downloadId":1}})");
    const std::size_t before = gateway->serviceRequests().size();
    CallRecord answers;
    c.call(*wrapper, [&answers] { answers.arrive(); });
    ASSERT_TRUE(answers.waitFor(1)) << c.name;
    const auto requests = gateway->serviceRequests();
    ASSERT_EQ(requests.size(), before + 1) << c.name;
    const velvo_test::ReceivedRequest& sent = requests.back();
    EXPECT_EQ(sent.path, c.path) << c.name;
    EXPECT_EQ(sent.body, c.body) << c.name;
    EXPECT_EQ(velvo_test::expectedAuthorization(sent, settings), sent.header("authorization")) << c.name;
  }
}

// Each service call returns while the gateway still holds its answer, and
// the answer reaches the host on another thread: the gateway waits for a
// latch that the test opens only once the call has returned. A call that
// ran its request inline, or waited for its thread, would return only
// after the gateway gave up waiting, with its answer already given.
TEST_F(WrapperService, CallsReturnBeforeTheGatewayAnswers) {
  struct Case {
    const char* name;
    ServiceCall call;
    std::string path;
  } cases[] = {
      {"search", searchCall(MusicSearchParams()), kSearchPath},
      {"inspire", inspireCall(1, 10, "", ""), kInspirePath},
      {"view", viewCall(1, 10, 31), std::string(kViewPath) + "/31"},
      {"download", downloadCall("", 31, 0, ""), kDownloadPath},
  };
  const auto host = std::this_thread::get_id();
  for (const Case& c : cases) {
    velvo_test::Latch callReturned;
    std::atomic<bool> heldUntilReleased{false};
    // Holds the answer until the call has returned. If a call waited for its own request, the
    // latch would not open in time: the wait would give up after 60 seconds, the answer would come
    // before the return, and both checks below would fail.
    gateway->setResponder(c.path, [&](const std::string&) {
      heldUntilReleased = callReturned.wait(std::chrono::seconds(60));
      return MusicGatewayFixture::Answer{200, R"({"code":200,"data":{"downloadId":1}})",
                                         std::chrono::milliseconds(0)};
    });
    CallRecord answers;
    c.call(*wrapper, [&answers] { answers.arrive(); });
    // Read before the latch is released, while the gateway still holds the answer; one line later
    // a quick answer to a correct call could be counted too.
    const int answeredBeforeReturn = answers.count();
    callReturned.release();
    const bool answered = answers.waitFor(1);
    // The responder refers to this round's latch and flag, so it is removed before the round ends,
    // and before the ASSERT, which could leave the test early.
    gateway->setResponder(c.path, nullptr);
    ASSERT_TRUE(answered) << c.name;
    EXPECT_EQ(answeredBeforeReturn, 0) << c.name;
    EXPECT_TRUE(heldUntilReleased) << c.name;
    EXPECT_NE(answers.lastThread(), host) << c.name;
  }
}

TEST_F(WrapperService, InspirationSearchAnswerReachesTheHost) {
  gateway->setAnswer(kInspirePath, 200, R"({"code":200,"data":{"total":3,"inspires":[
      {"id":5,"title":"Morning","tags":[{"code":"t","count":1,"name":"soft"}]}]}})");
  ListAnswers<InspireItem> answers;
  wrapper->searchInspire(1, 10, "morning", "10.1.2.3", answers.callback());
  ASSERT_TRUE(answers.waitFor(1));
  const auto answer = answers.only();
  EXPECT_TRUE(answer.success);
  EXPECT_EQ(answer.code, 200);
  EXPECT_EQ(answer.total, 3);
  ASSERT_EQ(answer.items.size(), 1u);
  EXPECT_EQ(answer.items[0].title, "Morning");
  EXPECT_EQ(answer.items[0].tags.size(), 1u);
}

TEST_F(WrapperService, ViewsAnswerOnThreadsOfTheirOwn) {
  // View 1 answers after 300 ms with total 1 and item 100, view 2 at once with total 2 and item
  // 200. If the views shared one thread, view 2 would have to wait and the order checked below
  // would be 1, 2.
  for (const int id : {1, 2}) {
    gateway->setAnswer(std::string(kViewPath) + "/" + std::to_string(id),
                       MusicGatewayFixture::Answer{
                           200,
                           R"({"code":200,"data":{"total":)" + std::to_string(id) +
                               R"(,"musics":[{"id":)" + std::to_string(id * 100) + "}]}}",
                           std::chrono::milliseconds(id == 1 ? 300 : 0)});
  }
  ListAnswers<MusicItem> answers;
  const auto host = std::this_thread::get_id();
  // Needs no atomic: it is written before the answer is recorded under the ListAnswers lock, and
  // read after all() has taken the same lock.
  std::thread::id answeredOn;
  wrapper->viewInspire(1, 20, 1, answers.callback());
  wrapper->viewInspire(1, 20, 2, [&](bool success, int code, int total, const std::vector<MusicItem>& items) {
    answeredOn = std::this_thread::get_id();
    answers.callback()(success, code, total, items);
  });
  ASSERT_TRUE(answers.waitFor(2));
  const auto all = answers.all();
  // The first view is held back by the gateway, so the second answers first.
  EXPECT_EQ(all[0].total, 2);
  EXPECT_EQ(all[1].total, 1);
  EXPECT_EQ(all[1].items.at(0).id, 100);
  EXPECT_NE(answeredOn, host);
}

// An error answer arrives with its own flag and code, no total, no list.
TEST_F(WrapperService, ErrorAnswersGiveTheirCodeAndNoList) {
  const std::string error =
      R"({"error":{"code":401,"message":"signature mismatch","status":"Unauthorized"},"requestId":"r"})";
  gateway->setAnswer(kSearchPath, 401, error);
  // This is an error envelope under HTTP 200, and the view below gets code 401 under HTTP 500.
  // Together they tell the two sources apart: the code comes from the envelope, the success flag
  // from the HTTP status.
  gateway->setAnswer(kInspirePath, 200, R"({"error":{"code":429,"message":"slow down"}})");
  gateway->setAnswer(std::string(kViewPath) + "/7", 500, error);
  ListAnswers<MusicItem> search, view;
  ListAnswers<InspireItem> inspire;
  wrapper->searchMusic(MusicSearchParams(), search.callback());
  wrapper->searchInspire(1, 1, "", "", inspire.callback());
  wrapper->viewInspire(1, 1, 7, view.callback());
  ASSERT_TRUE(search.waitFor(1));
  ASSERT_TRUE(inspire.waitFor(1));
  ASSERT_TRUE(view.waitFor(1));
  for (const auto& answer : {search.only(), view.only()}) {
    EXPECT_FALSE(answer.success);
    EXPECT_EQ(answer.code, 401);
    EXPECT_EQ(answer.total, 0);
    EXPECT_TRUE(answer.items.empty());
  }
  EXPECT_TRUE(inspire.only().success);  // HTTP 200 carrying an error envelope
  EXPECT_EQ(inspire.only().code, 429);
  EXPECT_TRUE(inspire.only().items.empty());
}

TEST_F(WrapperService, EmptyHostCallableSendsAndCallsNothing) {
  gateway->setAnswer(kSearchPath, 200, R"({"code":200})");
  gateway->setAnswer(kInspirePath, 200, R"({"code":200})");
  gateway->setAnswer(std::string(kViewPath) + "/3", 200, R"({"code":200})");
  const std::size_t before = gateway->serviceRequests().size();
  wrapper->searchMusic(MusicSearchParams(), MusicListCallback());
  wrapper->searchInspire(1, 1, "", "", InspireListCallback());
  wrapper->viewInspire(1, 1, 3, MusicListCallback());
  // With no callable to signal the end, the gateway's count is the one thing to wait on. The
  // requests go out in spite of the empty callables, three calls making three; the exact check
  // that follows catches a surplus one that has arrived by then.
  EXPECT_TRUE(velvo_test::eventually([&] { return gateway->serviceRequests().size() >= before + 3; }));
  EXPECT_EQ(gateway->serviceRequests().size(), before + 3);
}

TEST_F(WrapperService, DownloadFillsTheCacheAndThenPlays) {
  answerDownloadsWithFiles();
  const std::string served = servedTone("21.wav", 2.0);
  DownloadReports reports;
  wrapper->downloadMusic("pin", 21, 1, "wav", "", reports.progress(), reports.complete());
  ASSERT_TRUE(reports.waitFor(1));
  const auto outcome = reports.only();
  EXPECT_EQ(outcome.id, 21);
  EXPECT_TRUE(outcome.success);
  EXPECT_EQ(outcome.code, 0);
  EXPECT_EQ(outcome.path, (music / "21.wav").string());
  // progressBefore is a copy taken when the outcome arrived, so a last value of 100 shows that
  // progress was complete before the completion callable ran.
  ASSERT_FALSE(outcome.progressBefore.empty());
  EXPECT_EQ(outcome.progressBefore.back(), 100);
  EXPECT_EQ(velvo_test::readFile(cacheFile("21.wav")), served);
  // The temporary file has the final name with .tempfile added; finding it gone shows that a
  // finished download leaves nothing beside the track.
  EXPECT_FALSE(std::filesystem::exists(cacheFile("21.wav.tempfile")));
  EXPECT_EQ(wrapper->localMusicPath(21, "wav"), outcome.path);
  EXPECT_EQ(wrapper->playMusic(21, "wav", nullptr), PlayResult::Started);
  EXPECT_TRUE(wrapper->stopMusic());
  // The file was fetched after this request, yet back() still gives the endpoint's:
  // serviceRequests leaves out the file route. The empty ip argument gets no key in the body.
  EXPECT_EQ(gateway->serviceRequests().back().body,
            "{\"pinType\":\"1\",\"resourceId\":\"21\",\"userPin\":\"pin\"}\n");
}

// Past Windows' MAX_PATH (260 characters) the download's file calls and the
// host library's take the extended-length form. The playback device's open
// command cannot: it is given the short form of a path past 259 characters,
// where the volume keeps one.
TEST_F(WrapperService, AWorkDirectoryPastTheWindowsLimitDownloadsAndPlays) {
  // SetUp has already created a wrapper on the short directory. It is replaced through the same
  // member, so TearDown destroys the new one.
  VelvoMusicWrapper::Destroy(wrapper);
  const std::filesystem::path deep = work.deepFolder();
  VelvoMusicWrapper::setWorkDirectory(velvo_test::utf8(deep) + velvo_test::kSeparator);
  wrapper = VelvoMusicWrapper::Create();
  ASSERT_TRUE(std::filesystem::is_directory(deep / "music")) << "made by Create";

  answerDownloadsWithFiles();
  const std::string wav = servedTone("81.wav");
  ASSERT_TRUE(velvo_test::copyMp3Tone(work.path() / "served.mp3"));
  const std::string mp3 = velvo_test::readFile(work.path() / "served.mp3");
  gateway->addFile("82.wav", mp3);  // the address the download endpoint gives for 82
  struct Track {
    std::int64_t id;
    const char* format;
    const std::string& content;
  } const tracks[] = {{81, "wav", wav}, {82, "mp3", mp3}};
  for (const Track& track : tracks) {
    SCOPED_TRACE(track.format);
    DownloadReports reports;
    wrapper->downloadMusic("", track.id, 0, track.format, "", reports.progress(), reports.complete());
    ASSERT_TRUE(reports.waitFor(1));
    EXPECT_TRUE(reports.only().success);
    // The cache name follows the id and the format asked for, not the address: track 82 is fetched
    // as 82.wav and stored as 82.mp3.
    const std::filesystem::path cached = deep / "music" / (std::to_string(track.id) + "." + track.format);
    // Guards the test itself: with a shorter path the limit would not be exceeded and the checks
    // around it would prove nothing about long paths.
    EXPECT_GT(velvo_test::utf8(cached).size(), 300u);
    EXPECT_EQ(velvo_test::readFile(cached), track.content);
    EXPECT_EQ(wrapper->localMusicPath(track.id, track.format), velvo_test::utf8(cached));
  }

  EXPECT_EQ(wrapper->playMusic(82, "mp3", nullptr), PlayResult::Started);
  EXPECT_NEAR(wrapper->musicLength(), 2000, 100);
  EXPECT_TRUE(wrapper->stopMusic());
  // Windows' waveaudio device takes the deep WAV by its short name alone,
  // which a volume without short names does not have.
  const bool reachable = velvo_platform::playablePath(wrapper->localMusicPath(81, "wav")).has_value();
  EXPECT_EQ(wrapper->playMusic(81, "wav", nullptr), reachable ? PlayResult::Started : PlayResult::Failed);
  // stopMusic returns true if it had a track to stop, so it must agree with the play result: a
  // refused WAV leaves nothing to stop and gives false.
  EXPECT_EQ(wrapper->stopMusic(), reachable);
}

TEST_F(WrapperService, DownloadOutcomesReachTheHostOnce) {
  struct Case {
    const char* name;
    std::string answer;  // of the download endpoint; "%URL%" becomes the file's address
    int answerStatus;
    bool served;         // whether the file route has the file
    bool success;
    // 0 for a stored file, the file route's HTTP status if the fetch fails, otherwise the code
    // from the service's answer or one of the wrapper's own. The last case shows that the address
    // decides: code 500 with an address still ends in success and 0.
    int code;
    // The cache path is reported once an address was found, even if the fetch then fails, as with
    // 404; before that point the outcome carries an empty path.
    bool pathGiven;
    bool cachedAfter;
  } cases[] = {
      {"file missing on the server", R"({"code":200,"data":{"downloadUrl":"%URL%"}})", 200, false,
       false, 404, true, false},
      {"error answer without an address", R"({"code":4004,"message":"no rights","data":{"downloadId":3}})",
       200, true, false, 4004, false, false},
      {"success without an address", R"({"code":200,"data":{"downloadId":3}})", 200, true, false,
       velvomusic::codes::kNoDownloadAddress, false, false},
      {"error answer", R"({"error":{"code":403,"message":"forbidden"}})", 403, true, false, 403,
       false, false},
      {"unreadable answer", "<html>bad gateway</html>", 502, true, false,
       velvomusic::codes::kUnreadableAnswer, false, false},
      {"error code that still carries an address", R"({"code":500,"data":{"downloadUrl":"%URL%"}})",
       200, true, true, 0, true, true},
  };
  // Counted up before use, so the six cases take ids 301 to 306 and no file served or cached for
  // one case can answer for another.
  std::int64_t id = 300;
  for (const Case& c : cases) {
    ++id;
    const std::string name = std::to_string(id) + ".mp3";
    if (c.served) gateway->addFile(name, "ID3 track " + std::to_string(id));
    std::string answer = c.answer;
    const auto marker = answer.find("%URL%");
    if (marker != std::string::npos) answer.replace(marker, 5, gateway->fileUrl(name));
    gateway->setAnswer(kDownloadPath, c.answerStatus, answer);
    DownloadReports reports;
    wrapper->downloadMusic("", id, 0, "mp3", "", reports.progress(), reports.complete());
    ASSERT_TRUE(reports.waitFor(1)) << c.name;
    const auto outcome = reports.only();
    EXPECT_EQ(outcome.id, id) << c.name;
    EXPECT_EQ(outcome.success, c.success) << c.name;
    EXPECT_EQ(outcome.code, c.code) << c.name;
    EXPECT_EQ(outcome.path, c.pathGiven ? (music / name).string() : std::string()) << c.name;
    EXPECT_EQ(std::filesystem::exists(music / name), c.cachedAfter) << c.name;
    EXPECT_FALSE(std::filesystem::exists(music / (name + ".tempfile"))) << c.name;
  }
}

TEST_F(WrapperService, NoCompletionCallableFetchesNothing) {
  // The address and the file are both real here, so a count of zero fetches points to the missing
  // completion callable and not to a missing file.
  answerDownloadsWithFiles();
  servedTone("41.wav");
  DownloadReports reports;
  const std::size_t before = gateway->serviceRequests().size();
  wrapper->downloadMusic("", 41, 0, "wav", "", reports.progress(), DownloadCompleteCallback());
  ASSERT_TRUE(velvo_test::eventually([&] { return gateway->serviceRequests().size() > before; }));
  ASSERT_EQ(gateway->serviceRequests().size(), before + 1);  // the endpoint is still called
  // A fetch would follow the endpoint's answer at once; give it the time.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(gateway->fetches("41.wav"), 0);
  EXPECT_TRUE(reports.progressValues().empty());
  EXPECT_FALSE(std::filesystem::exists(cacheFile("41.wav")));
}

TEST_F(WrapperService, CachedTrackIsFetchedAgainAndAFailedFetchUncachesIt) {
  answerDownloadsWithFiles();
  // Two leftovers stand in the way: a cached copy, which must be replaced and not taken as the
  // answer, and a temporary file, which must not mix with the new content.
  velvo_test::writeFile(cacheFile("51.wav"), "old copy");
  velvo_test::writeFile(cacheFile("51.wav.tempfile"), "left by an interrupted download");
  const std::string served = servedTone("51.wav");
  DownloadReports first;
  wrapper->downloadMusic("", 51, 0, "wav", "", first.progress(), first.complete());
  ASSERT_TRUE(first.waitFor(1));
  EXPECT_TRUE(first.only().success);
  EXPECT_EQ(velvo_test::readFile(cacheFile("51.wav")), served);
  EXPECT_FALSE(std::filesystem::exists(cacheFile("51.wav.tempfile")));

  // The server loses the file: the old copy is gone all the same.
  gateway->setResponder(kDownloadPath, nullptr);
  // gone.wav was not added to the gateway, so its address answers 404. The responder is taken off
  // first, as it would name 51.wav again.
  gateway->setAnswer(kDownloadPath, 200,
                     R"({"code":200,"data":{"downloadUrl":")" + gateway->fileUrl("gone.wav") + R"("}})");
  DownloadReports second;
  wrapper->downloadMusic("", 51, 0, "wav", "", second.progress(), second.complete());
  ASSERT_TRUE(second.waitFor(1));
  EXPECT_FALSE(second.only().success);
  EXPECT_EQ(second.only().code, 404);
  EXPECT_EQ(wrapper->localMusicPath(51, "wav"), "");
  EXPECT_EQ(wrapper->playMusic(51, "wav", nullptr), PlayResult::NotCached);
}

TEST_F(WrapperService, MissingMusicDirectoryFailsWithTheCachePath) {
  answerDownloadsWithFiles();
  servedTone("61.wav");
  // Create made this directory in SetUp, so it has to be removed afterwards. The download does not
  // make it again: it fails at the temporary file, when the cache path is already known and can be
  // reported.
  std::filesystem::remove_all(music);
  DownloadReports reports;
  wrapper->downloadMusic("", 61, 0, "wav", "", reports.progress(), reports.complete());
  ASSERT_TRUE(reports.waitFor(1));
  const auto outcome = reports.only();
  EXPECT_FALSE(outcome.success);
  EXPECT_EQ(outcome.code, velvomusic::codes::kTemporaryFileFailed);
  EXPECT_EQ(outcome.path, (music / "61.wav").string());
}

// A wrapper created before any setWorkDirectory has no cache: a download
// fails with its own code at once, sends nothing and writes nothing, not
// even into the process's current directory. Run in a fresh copy of the
// program, where no test has set the process-wide work directory.
TEST(WrapperWithoutWorkDirectory, DownloadFailsAndWritesNothing) {
  // A plain TEST, since the fixture's SetUp would set the work directory that has to stay unset.
  // The child runs this body from the start, so it has its own TempDir, gateway and request
  // counts, and tells the parent just its exit status.
  TempDir dir;
  const std::filesystem::path root = dir.path();
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::filesystem::current_path(root);
        gateway->setResponder(kDownloadPath, [](const std::string&) {
          // A working address and a served file: if the wrapper did send its request, the download
          // could go through, and the request count and the empty directory checked below would
          // show it.
          return MusicGatewayFixture::Answer{200,
                                             R"({"code":200,"data":{"downloadId":1,"downloadUrl":")" +
                                                 gateway->fileUrl("62.wav") + R"("}})",
                                             std::chrono::milliseconds(0)};
        });
        gateway->addFile("62.wav", std::string(4096, 'x'));
        VelvoMusicWrapper* wrapper = VelvoMusicWrapper::Create();
        const std::size_t before = gateway->requests().size();
        DownloadReports reports;
        wrapper->downloadMusic("", 62, 0, "wav", "", reports.progress(), reports.complete());
        EXPECT_TRUE(reports.waitFor(1));
        const auto outcome = reports.only();
        EXPECT_EQ(outcome.id, 62);
        EXPECT_FALSE(outcome.success);
        EXPECT_EQ(outcome.code, velvomusic::codes::kNoWorkDirectory);
        EXPECT_EQ(outcome.path, "");
        EXPECT_TRUE(outcome.progressBefore.empty());
        EXPECT_EQ(gateway->requests().size(), before);
        EXPECT_EQ(wrapper->localMusicPath(62, "wav"), "");
        VelvoMusicWrapper::Destroy(wrapper);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root), {}), 0);
        std::exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

// The second download of a track waits for the first, so neither deletes
// the other's files: both succeed and the cache holds one whole file.
TEST_F(WrapperService, ConcurrentDownloadsOfOneTrackEndWithOneCompleteFile) {
  answerDownloadsWithFiles();
  const auto tone = work.path() / "served-71.wav";
  velvo_test::writeWavTone(tone, 3.0);
  const std::string served = velvo_test::readFile(tone);
  // The 300 ms delay keeps the first download busy while the second starts; without it the two
  // might run one after the other by chance. servedTone takes no delay, so the tone is written and
  // added by hand.
  gateway->addFile("71.wav", served, std::chrono::milliseconds(300));
  servedTone("72.wav");
  DownloadReports same, other;
  wrapper->downloadMusic("", 71, 0, "wav", "", same.progress(), same.complete());
  wrapper->downloadMusic("", 71, 0, "wav", "", same.progress(), same.complete());
  wrapper->downloadMusic("", 72, 0, "wav", "", other.progress(), other.complete());
  ASSERT_TRUE(same.waitFor(2));
  ASSERT_TRUE(other.waitFor(1));
  for (const auto& outcome : same.all()) {
    EXPECT_TRUE(outcome.success);
    EXPECT_EQ(outcome.code, 0);
  }
  EXPECT_TRUE(other.only().success);
  // Waiting does not turn into a cache hit: the second download fetches the file again, so two
  // fetches are right.
  EXPECT_EQ(gateway->fetches("71.wav"), 2);
  EXPECT_EQ(velvo_test::readFile(cacheFile("71.wav")), served);
  EXPECT_FALSE(std::filesystem::exists(cacheFile("71.wav.tempfile")));
}

// A link at the temporary path, to a file outside the cache or to nothing,
// is removed, not followed: the file it named stays as it was (or absent)
// and the cache holds the download as a regular file.
TEST_F(WrapperService, ALinkAtTheTemporaryPathIsRemovedNotFollowed) {
  answerDownloadsWithFiles();
  const std::string served = servedTone("76.wav");
  const std::filesystem::path outside = work.path() / "outside.wav";
  velvo_test::writeFile(outside, "not the cache's");
  // If the link were followed, the first target would lose its text and the second would come into
  // being; the two checks after the loop look for that.
  const struct {
    const char* name;
    std::filesystem::path target;
  } cases[] = {{"link to a file outside", outside}, {"dangling link", work.path() / "nowhere.wav"}};
  for (const auto& c : cases) {
    std::error_code linked;
    // The first round leaves a finished 76.wav; with it removed, the file found later must come
    // from this round's download. The error code can be shared, as create_symlink sets it anew.
    std::filesystem::remove(cacheFile("76.wav"), linked);
    std::filesystem::create_symlink(c.target, cacheFile("76.wav.tempfile"), linked);
    // Some systems refuse links to ordinary users, Windows among them, so a failure here ends the
    // test as skipped.
    if (linked) GTEST_SKIP() << "no symbolic links here: " << linked.message();
    DownloadReports reports;
    wrapper->downloadMusic("", 76, 0, "wav", "", reports.progress(), reports.complete());
    ASSERT_TRUE(reports.waitFor(1)) << c.name;
    EXPECT_TRUE(reports.only().success) << c.name;
    // symlink_status looks at the name itself. Plain is_regular_file would follow a link and be
    // satisfied by its target, so a link renamed into the cache would pass.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(cacheFile("76.wav")))) << c.name;
    EXPECT_EQ(velvo_test::readFile(cacheFile("76.wav")), served) << c.name;
    // Here too the link itself is asked about: for a dangling link, exists on the path says false
    // even while the link is still there.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(cacheFile("76.wav.tempfile")))) << c.name;
  }
  EXPECT_EQ(velvo_test::readFile(outside), "not the cache's");
  EXPECT_FALSE(std::filesystem::exists(work.path() / "nowhere.wav"));
}

// A format that is not a plain extension names no file: one failure with
// the code of its own, nothing sent, nothing touched, nothing looked up.
TEST_F(WrapperService, UnsafeFormatNamesNoFile) {
  // The one entry in the music directory from here on, so the count at the end must be 1.
  velvo_test::writeFile(music / "outside.wav", "not a track");
  const std::size_t before = gateway->requests().size();
  // Path separators, a parent step, a colon, a quote and a line break. The backslash and the colon
  // have a meaning in Windows paths but are refused on other platforms as well, as the test has no
  // branch for them.
  for (const char* format : {"wav/../../outside.wav", "..", "a\\b", "a:b", "w\"av", "wav\n"}) {
    DownloadReports reports;
    wrapper->downloadMusic("", 81, 0, format, "", reports.progress(), reports.complete());
    ASSERT_TRUE(reports.waitFor(1)) << format;
    const auto outcome = reports.only();
    EXPECT_EQ(outcome.id, 81) << format;
    EXPECT_FALSE(outcome.success) << format;
    EXPECT_EQ(outcome.code, velvomusic::codes::kUnsafeFormat) << format;
    EXPECT_EQ(outcome.path, "") << format;
    EXPECT_TRUE(outcome.progressBefore.empty()) << format;
    EXPECT_EQ(wrapper->localMusicPath(81, format), "") << format;
    EXPECT_EQ(wrapper->playMusic(81, format, nullptr), PlayResult::NotCached) << format;
  }
  EXPECT_EQ(gateway->requests().size(), before);
  EXPECT_EQ(velvo_test::readFile(music / "outside.wav"), "not a track");
  // ".." alone would name "81..": nothing of the kind was made.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(music), {}), 1);
}

// Host callables that throw must not take the host down: each is called
// once, and a download whose completion throws is still in the cache.
TEST_F(WrapperService, ThrowingHostCallablesAreCalledOnce) {
  gateway->setAnswer(kSearchPath, 200, R"({"code":200,"data":{"total":1}})");
  answerDownloadsWithFiles();
  const std::string served = servedTone("95.wav");
  // Atomic because the callables run on worker threads while the test polls. Both count before
  // they throw, so a call shows even though the callable does not finish.
  std::atomic<int> lists{0};
  std::atomic<int> completions{0};
  wrapper->searchMusic(MusicSearchParams(), [&](bool, int, int, const std::vector<MusicItem>&) {
    ++lists;
    // An exception that leaves a thread's function ends the program through std::terminate, so the
    // wrapper must catch it on its worker thread.
    throw std::runtime_error("host failure");
  });
  wrapper->downloadMusic("", 95, 0, "wav", "", DownloadProgressCallback(),
                         [&](std::int64_t, bool, int, const std::string&) {
                           ++completions;
                           throw std::runtime_error("host failure");
                         });
  ASSERT_TRUE(velvo_test::eventually([&] { return lists.load() >= 1 && completions.load() >= 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // At least one call was awaited above; after the pause, exactly one rules out a prompt repeat
  // made in answer to the exception.
  EXPECT_EQ(lists.load(), 1);
  EXPECT_EQ(completions.load(), 1);
  EXPECT_EQ(velvo_test::readFile(cacheFile("95.wav")), served);
}

// Requests in flight outlive the wrapper and still answer the host.
TEST_F(WrapperService, DestroyWithRequestsInFlight) {
  answerDownloadsWithFiles();
  const auto tone = work.path() / "served-91.wav";
  velvo_test::writeWavTone(tone, 1.0);
  // The 300 ms delays on the file and on both lists keep the requests open past the call to
  // Destroy.
  gateway->addFile("91.wav", velvo_test::readFile(tone), std::chrono::milliseconds(300));
  gateway->setAnswer(kSearchPath, MusicGatewayFixture::Answer{200, R"({"code":200,"data":{"total":9}})",
                                                              std::chrono::milliseconds(300)});
  gateway->setAnswer(std::string(kViewPath) + "/9",
                     MusicGatewayFixture::Answer{200, R"({"code":200,"data":{"total":8}})",
                                                 std::chrono::milliseconds(300)});
  DownloadReports reports;
  ListAnswers<MusicItem> lists;
  wrapper->downloadMusic("", 91, 0, "wav", "", reports.progress(), reports.complete());
  wrapper->searchMusic(MusicSearchParams(), lists.callback());
  wrapper->viewInspire(1, 1, 9, lists.callback());
  VelvoMusicWrapper::Destroy(wrapper);
  // TearDown tests this pointer; left set, it would stop and destroy the wrapper a second time.
  wrapper = nullptr;
  ASSERT_TRUE(reports.waitFor(1));
  ASSERT_TRUE(lists.waitFor(2));
  EXPECT_TRUE(reports.only().success);
  EXPECT_TRUE(std::filesystem::exists(cacheFile("91.wav")));
  // The order of the two answers is open, so their totals are added: 9 from the search and 8 from
  // the view give 17. One answer arriving twice would give 18 or 16.
  int totals = 0;
  for (const auto& answer : lists.all()) totals += answer.total;
  EXPECT_EQ(totals, 17);
}

}  // namespace
