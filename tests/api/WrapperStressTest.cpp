// Load and faults through one wrapper, against one raw local peer standing
// in for the gateway and the file server for the whole program (the
// process-wide gateway settings are read once; the key pair comes from
// CTest). Every test is bounded in count and time and waits for every
// request it started: each callable is called exactly once per request,
// the cache holds only whole files and no temporary file, and the threads
// of the requests are gone before the test ends (LeakSanitizer then checks
// what they left). The gateway calls' handle pool keeps a handle unused for
// a tenth of a second here, so that its cleaning thread ends too.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <velvomusic/api/VelvoMusicWrapper.h>

#include "api/VelvoMusicWrapperImpl.h"
#include "http/GatewayLoop.h"
#include "platform/WorkerPool.h"
#include "support/Eventually.h"
#include "support/Environment.h"
#include "support/FaultyHttpPeer.h"
#include "support/ProcessSockets.h"
#include "support/TempDir.h"
#include "support/ThreadCount.h"
#include "support/Waiter.h"

namespace {

using namespace std::chrono_literals;
using velvo_test::FaultyHttpPeer;
using velvo_test::PeerFault;
using velvo_test::PeerReply;
using velvo_test::PeerRequest;
using velvo_test::threadCount;
using velvo_test::threadsBackTo;

const char kSearchPath[] = "/music/api/resMusic/searchMusic";
const char kViewPath[] = "/music/api/resMusic/viewInspire/";
const char kDownloadPath[] = "/music/api/resMusic/download";

// The text of the string member `name` in a compact JSON body.
std::string member(const std::string& body, const std::string& name) {
  const std::string key = "\"" + name + "\":\"";
  const auto start = body.find(key);
  if (start == std::string::npos) return std::string();
  const auto from = start + key.size();
  return body.substr(from, body.find('"', from) - from);
}

// The bytes served as the file of track `id`: its own length and content.
std::string trackBytes(std::int64_t id) {
  std::string bytes(8 * 1024 + static_cast<std::size_t>(id % 37) * 1531, '\0');
  std::uint32_t state = static_cast<std::uint32_t>(id) * 2654435761u + 1;
  for (char& c : bytes) {
    state = state * 1664525u + 1013904223u;
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

using velvo_test::readFile;

// The process's gateway: one peer for the whole program, answering through
// the responder that the running test sets.
class ProcessGateway {
 public:
  static ProcessGateway& get() {
    static ProcessGateway gateway;
    return gateway;
  }

  void respond(FaultyHttpPeer::Responder responder) {
    std::lock_guard<std::mutex> lock(mutex);
    current = std::move(responder);
  }
  std::string url(const std::string& path) const { return peer.url(path); }
  int port() const { return peer.port(); }

 private:
  ProcessGateway()
      : peer([this](const PeerRequest& request) {
          FaultyHttpPeer::Responder responder;
          {
            std::lock_guard<std::mutex> lock(mutex);
            responder = current;
          }
          return responder ? responder(request) : PeerReply{PeerFault::None, 404, "{}"};
        }) {
    velvo_test::setEnvironment("VELVO_GATEWAY_URL", peer.url(""));
  }

  std::mutex mutex;  // guards current; the peer's threads and the test
  FaultyHttpPeer::Responder current;
  FaultyHttpPeer peer;
};

// The well-formed answer to each request: a search or a view answers with
// one track whose id is the request's phrase or collection, the download
// endpoint names the file of the track, and the file is trackBytes(id).
PeerReply wellFormed(const PeerRequest& request) {
  if (request.path == kSearchPath) {
    const std::string id = member(request.body, "phrase");
    return {PeerFault::None, 200,
            R"({"code":200,"data":{"total":)" + id + R"(,"musics":[{"id":)" + id + R"(}]}})"};
  }
  if (request.path.rfind(kViewPath, 0) == 0) {
    const std::string id = request.path.substr(sizeof(kViewPath) - 1);
    return {PeerFault::None, 200,
            R"({"code":200,"data":{"total":)" + id + R"(,"musics":[{"id":)" + id + R"(}]}})"};
  }
  if (request.path == kDownloadPath) {
    const std::string id = member(request.body, "resourceId");
    return {PeerFault::None, 200,
            R"({"code":200,"data":{"downloadId":1,"downloadUrl":")" +
                ProcessGateway::get().url("/files/" + id) + R"("}})"};
  }
  if (request.method == "GET" && request.path.rfind("/files/", 0) == 0) {
    return {PeerFault::None, 200, trackBytes(std::stoll(request.path.substr(7)))};
  }
  return {PeerFault::None, 404, "{}"};
}

// One slot per request, filled from the request's thread.
struct ListSlot {
  std::atomic<int> calls{0};
  bool success = false;
  int code = 0;
  int total = 0;
  std::vector<std::int64_t> ids;
};

struct DownloadSlot {
  std::atomic<int> completions{0};
  std::atomic<int> progressAfterCompletion{0};
  bool success = false;
  int code = 0;
  std::string path;
  int lastPercent = 0;
  bool rising = true;

  // A 200 answer of the service without a file address reports the
  // transport's success with the answer's code and no path: only code 0
  // with a path means a file was fetched.
  bool fetched() const { return success && code == 0 && !path.empty(); }
};

class WrapperStress : public ::testing::Test {
 protected:
  void SetUp() override {
    ProcessGateway::get();
    HttpUtils::GatewayLoop::setIdleLimit(100ms);
    velvo_platform::setWorkerIdleLimit(100ms);
    VelvoMusicWrapper::setWorkDirectory(work.slashed());
    wrapper = VelvoMusicWrapper::Create();
    music = work.path() / "music";
    baseline = threadCount();
  }
  void TearDown() override {
    VelvoMusicWrapper::Destroy(wrapper);
    ProcessGateway::get().respond(nullptr);
    HttpUtils::GatewayLoop::setIdleLimit(60s);
    velvo_platform::setWorkerIdleLimit(60s);
  }

  void search(std::size_t i) {
    MusicSearchParams params;
    params.page = 1;
    params.perpage = 20;
    params.phrase = std::to_string(i);
    wrapper->searchMusic(params, recordInto(searches[i]));
  }

  void view(std::size_t i) {
    wrapper->viewInspire(1, 20, static_cast<std::int64_t>(i), recordInto(views[i]));
  }

  // A list callable that records its answer into `slot`.
  MusicListCallback recordInto(ListSlot& slot) {
    return [this, &slot](bool success, int code, int total, const std::vector<MusicItem>& musics) {
      slot.success = success;
      slot.code = code;
      slot.total = total;
      for (const MusicItem& item : musics) slot.ids.push_back(item.id);
      ++slot.calls;
      answered.arrive();
    };
  }

  void download(std::int64_t id) {
    DownloadSlot& slot = downloads[static_cast<std::size_t>(id)];
    wrapper->downloadMusic(
        "pin", id, 1, "mp3", "127.0.0.1",
        [&slot](std::int64_t, int percent) {
          if (slot.completions.load() > 0) ++slot.progressAfterCompletion;
          if (percent <= slot.lastPercent) slot.rising = false;
          slot.lastPercent = percent;
        },
        [this, &slot](std::int64_t, bool success, int code, const std::string& path) {
          slot.success = success;
          slot.code = code;
          slot.path = path;
          ++slot.completions;
          answered.arrive();
        });
  }

  // The files the cache holds, by name.
  std::vector<std::string> cacheFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(music)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  // Every file in the cache is a whole track of a download that reported
  // success, and no temporary file is left.
  void expectOnlyWholeFiles() {
    for (const std::string& name : cacheFiles()) {
      EXPECT_EQ(name.find(".tempfile"), std::string::npos) << name;
      const std::int64_t id = std::stoll(name);
      ASSERT_LT(static_cast<std::size_t>(id), downloads.size()) << name;
      EXPECT_TRUE(downloads[static_cast<std::size_t>(id)].fetched()) << name << " was not reported fetched";
    }
  }

  velvo_test::TempDir work;
  std::filesystem::path music;
  VelvoMusicWrapper* wrapper = nullptr;
  int baseline = 0;
  std::vector<ListSlot> searches = std::vector<ListSlot>(501);
  std::vector<ListSlot> views = std::vector<ListSlot>(51);
  std::vector<DownloadSlot> downloads = std::vector<DownloadSlot>(51);
  velvo_test::Waiter answered;
};

TEST_F(WrapperStress, FiveHundredSearchesAndFiftyDownloadsAtOnceEachAnswerOnce) {
  ProcessGateway::get().respond(wellFormed);
  for (std::size_t i = 1; i <= 50; ++i) download(static_cast<std::int64_t>(i));
  for (std::size_t i = 1; i <= 500; ++i) search(i);
  ASSERT_TRUE(answered.waitFor(550, 120s)) << answered.arrived() << " of 550 answered";
  EXPECT_TRUE(velvo_test::eventually([] { return !HttpUtils::GatewayLoop::anyThreadRuns(); }))
      << "the idle gateway loop ended, closing its connections";
  EXPECT_TRUE(threadsBackTo(baseline)) << threadCount() << " threads, " << baseline << " before";
  EXPECT_EQ(velvo_test::connectionsTo(ProcessGateway::get().port()), 0) << "a connection was left open";
  EXPECT_EQ(answered.arrived(), 550);

  for (std::size_t i = 1; i <= 500; ++i) {
    const ListSlot& slot = searches[i];
    EXPECT_EQ(slot.calls.load(), 1) << "search " << i;
    EXPECT_TRUE(slot.success) << "search " << i << " code " << slot.code;
    EXPECT_EQ(slot.code, 200) << "search " << i;
    EXPECT_EQ(slot.total, static_cast<int>(i)) << "search " << i << " got another's answer";
    EXPECT_EQ(slot.ids, std::vector<std::int64_t>{static_cast<std::int64_t>(i)}) << "search " << i;
  }
  for (std::int64_t id = 1; id <= 50; ++id) {
    const DownloadSlot& slot = downloads[static_cast<std::size_t>(id)];
    EXPECT_EQ(slot.completions.load(), 1) << "download " << id;
    EXPECT_TRUE(slot.success) << "download " << id << " code " << slot.code;
    EXPECT_EQ(slot.lastPercent, 100) << "download " << id;
    EXPECT_TRUE(slot.rising) << "download " << id;
    EXPECT_EQ(slot.progressAfterCompletion.load(), 0) << "download " << id;
    const auto file = music / (std::to_string(id) + ".mp3");
    EXPECT_EQ(slot.path, file.string()) << "download " << id;
    EXPECT_TRUE(readFile(file) == trackBytes(id)) << "download " << id << " is not the served file";
  }
  EXPECT_EQ(cacheFiles().size(), 50u);
  expectOnlyWholeFiles();
}

// Each answer of the service goes wrong in a way and at a point drawn from
// a fixed seed; the download endpoint answers well two times in three so
// that most downloads reach the file server, whose answers take every
// fault in turn (by track id), cut at a drawn point.
PeerReply faulty(const PeerRequest& request) {
  static const PeerFault kFaults[] = {
      PeerFault::None,          PeerFault::CloseBeforeAnswer, PeerFault::CloseInHead,
      PeerFault::CloseInBody,   PeerFault::ResetInBody,       PeerFault::Slow,
      PeerFault::LengthTooShort, PeerFault::LengthTooLong,    PeerFault::NotHttp};
  PeerReply reply = wellFormed(request);
  // Seeded by the request's path and body (no date or nonce in them), so
  // the plan does not depend on the order in which the requests arrive.
  const std::string key = request.path + request.body;
  std::seed_seq seed(key.begin(), key.end());
  std::mt19937 draw(seed);
  reply.fault = kFaults[draw() % std::size(kFaults)];
  reply.cut = std::uniform_real_distribution<double>(0.0, 1.0)(draw);
  if (request.method == "GET") {
    reply.fault = kFaults[std::stoull(request.path.substr(7)) % std::size(kFaults)];
    if (draw() % 8 == 0) reply.status = 500;
    return reply;
  }
  if (request.path == kDownloadPath && draw() % 3 != 0) {
    reply.fault = PeerFault::None;
    return reply;
  }
  if (draw() % 4 == 0) reply.status = 500;
  if (draw() % 3 == 0) reply.body = "{\"code\":200,\"data\":{\"musics\":[{\"id\":";  // malformed JSON
  return reply;
}

TEST_F(WrapperStress, FaultyAnswersEachReportOnceAndLeaveOnlyWholeFiles) {
  ProcessGateway::get().respond(faulty);
  for (std::size_t i = 1; i <= 50; ++i) download(static_cast<std::int64_t>(i));
  for (std::size_t i = 1; i <= 60; ++i) search(i);
  for (std::size_t i = 1; i <= 20; ++i) view(i);
  ASSERT_TRUE(answered.waitFor(130, 120s)) << answered.arrived() << " of 130 answered";
  EXPECT_TRUE(threadsBackTo(baseline)) << threadCount() << " threads, " << baseline << " before";
  EXPECT_EQ(answered.arrived(), 130);

  int failedLists = 0;
  const auto checkList = [&failedLists](const ListSlot& slot, std::size_t i, const char* what) {
    EXPECT_EQ(slot.calls.load(), 1) << what << " " << i;
    if (slot.code == 200) {
      EXPECT_EQ(slot.ids, std::vector<std::int64_t>{static_cast<std::int64_t>(i)}) << what << " " << i;
    } else {
      ++failedLists;
      EXPECT_TRUE(slot.ids.empty()) << what << " " << i << " code " << slot.code;
      EXPECT_EQ(slot.total, 0) << what << " " << i;
    }
  };
  for (std::size_t i = 1; i <= 60; ++i) checkList(searches[i], i, "search");
  for (std::size_t i = 1; i <= 20; ++i) checkList(views[i], i, "view");
  EXPECT_GT(failedLists, 0) << "the faults reached the service answers";

  int fetched = 0;
  for (std::int64_t id = 1; id <= 50; ++id) {
    const DownloadSlot& slot = downloads[static_cast<std::size_t>(id)];
    EXPECT_EQ(slot.completions.load(), 1) << "download " << id;
    EXPECT_EQ(slot.progressAfterCompletion.load(), 0) << "download " << id;
    EXPECT_TRUE(slot.rising) << "download " << id;
    const auto file = music / (std::to_string(id) + ".mp3");
    if (slot.fetched()) {
      ++fetched;
      // A length announced too short ends the file where the server said.
      const std::string content = readFile(file);
      const std::string served = trackBytes(id);
      EXPECT_TRUE(content == served || content == served.substr(0, served.size() / 2))
          << "download " << id << ": " << content.size() << " of " << served.size() << " bytes";
      EXPECT_EQ(slot.lastPercent, 100) << "download " << id;
    } else {
      EXPECT_FALSE(std::filesystem::exists(file)) << "download " << id << " left a partial file";
      EXPECT_TRUE(slot.path.empty() || slot.path == file.string()) << "download " << id;
    }
  }
  EXPECT_GT(fetched, 0);
  EXPECT_LT(fetched, 50) << "the faults reached the file transfers";
  expectOnlyWholeFiles();
}

TEST_F(WrapperStress, WrapperDestroyedWithDozensOfRequestsInFlight) {
  ProcessGateway::get().respond([](const PeerRequest& request) {
    PeerReply reply = wellFormed(request);
    reply.delay = 300ms;  // every answer still on its way when Destroy runs
    return reply;
  });
  for (std::size_t i = 1; i <= 30; ++i) download(static_cast<std::int64_t>(i));
  for (std::size_t i = 1; i <= 40; ++i) search(i);
  for (std::size_t i = 1; i <= 20; ++i) view(i);
  VelvoMusicWrapper::Destroy(wrapper);
  wrapper = nullptr;
  EXPECT_LT(answered.arrived(), 90) << "Destroy came while requests were in flight";

  ASSERT_TRUE(answered.waitFor(90, 120s)) << answered.arrived() << " of 90 answered";
  EXPECT_TRUE(threadsBackTo(baseline)) << threadCount() << " threads, " << baseline << " before";
  for (std::size_t i = 1; i <= 40; ++i) {
    EXPECT_EQ(searches[i].calls.load(), 1) << "search " << i;
    EXPECT_EQ(searches[i].ids, std::vector<std::int64_t>{static_cast<std::int64_t>(i)}) << "search " << i;
  }
  for (std::size_t i = 1; i <= 20; ++i) {
    EXPECT_EQ(views[i].calls.load(), 1) << "view " << i;
    EXPECT_EQ(views[i].ids, std::vector<std::int64_t>{static_cast<std::int64_t>(i)}) << "view " << i;
  }
  for (std::int64_t id = 1; id <= 30; ++id) {
    const DownloadSlot& slot = downloads[static_cast<std::size_t>(id)];
    EXPECT_EQ(slot.completions.load(), 1) << "download " << id;
    EXPECT_TRUE(slot.success) << "download " << id << " code " << slot.code;
    EXPECT_TRUE(readFile(music / (std::to_string(id) + ".mp3")) == trackBytes(id)) << "download " << id;
  }
  expectOnlyWholeFiles();
}

}  // namespace
