// The HTTPS road end to end: velvo-gateway's sandbox serves TLS with a
// certificate pair it made, and the library's HTTP layer, trusting the
// sandbox's CA file, signs and sends searches, fetches a track, and sends
// 300 searches at once, each answered once; a client trusting another CA,
// or the system's roots, is refused before anything is sent.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <json/json.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <velvomusic/api/ResultCodes.h>
#include <velvomusic/api/VelvoMusicWrapper.h>

#include "SandboxFixture.h"
#include "SelfSignedFiles.h"
#include "gateway/ApplyGatewaySignature.h"
#include "gateway/SignGatewayRequest.h"
#include "http/FileRequest.h"
#include "http/HttpRequest.h"
#include "http/TrustSource.h"
#include "support/GatewayPool.h"
#include "support/TempDir.h"
#include "support/Waiter.h"

namespace {

using velvo_test::RunningSandbox;

const char kSearch[] = "/music/api/resMusic/searchMusic";
const char kDownload[] = "/music/api/resMusic/download";

// The defaults are what a call that was never sent looks like: calls stays 0, so a check for
// exactly one call tells a signing failure from a request that went out and failed.
struct Answer {
  int calls = 0;
  bool success = false;
  int code = 0;
  Json::Value json;
};

// One call signed and sent by the library's HTTP layer, trusting `caFile`.
Answer libraryCall(const nimbo_signer::GatewaySettings& settings, const std::string& path,
                   const std::map<std::string, std::string>& params, const std::string& caFile) {
  auto request = std::make_shared<HttpUtils::HttpRequest>(settings.baseUrl + path, HttpUtils::Post);
  request->params = params;
  request->caFile = caFile;
  Answer answer;
  bool signedOk = false;
  // The signature is made over the URL and the built body, so params must be complete before this
  // line. Changing them afterwards would send a body that no longer matches it.
  const auto signature = nimbo_signer::signGatewayRequest(settings, request->url, request->buildBody(), signedOk);
  if (!signedOk || !nimbo_signer::applyGatewaySignature(request, signature)) return answer;
  // The local answer is captured by reference and returned straight after, so this relies on
  // perform calling back before it returns.
  request->perform([&answer](bool success, int code, const std::string& body) {
    ++answer.calls;
    answer.success = success;
    answer.code = code;
    // The result of parse is not looked at. While json is still null, json["code"].asInt() gives
    // 0, so a missing body shows up as a failed comparison with 200.
    Json::Reader().parse(body, answer.json);
  });
  return answer;
}

Answer search(const nimbo_signer::GatewaySettings& settings, const std::string& phrase, const std::string& caFile) {
  return libraryCall(settings, kSearch, {{"page", "1"}, {"perpage", "5"}, {"desc", "false"}, {"phrase", phrase}},
                     caFile);
}

// The sandbox over HTTPS with a pair made in a temporary folder.
class HttpsSandbox : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so every test gets its own folder, certificate
  // pair and running sandbox.
  HttpsSandbox() {
    // Roots and sessions of earlier tests in this process are not ours.
    HttpUtils::TrustSource::forgetAll();
    std::string error;
    // ASSERT macros cannot be used in a constructor, and no test here can run without the pair, so
    // a failure ends the process.
    if (!velvo_gateway::makeSelfSignedFiles(velvo_test::utf8(dir.path() / "tls"), files, error)) std::abort();
    velvo_gateway::SandboxOptions options = velvo_test::sandboxOptions();
    options.tlsCertificateFile = files.certificateFile;
    options.tlsKeyFile = files.keyFile;
    sandbox = std::make_unique<RunningSandbox>(options);
  }
  // Runs after the constructor and before the test body, so the pool is emptied before the body's
  // first call.
  void SetUp() override { velvo_test::emptyGatewayPool(); }

  // Members are destroyed in reverse order: the sandbox goes first and the folder holding its
  // certificate and key last. Keep dir declared above the others.
  velvo_test::TempDir dir;
  velvo_gateway::SelfSignedFiles files;
  std::unique_ptr<RunningSandbox> sandbox;
};

TEST_F(HttpsSandbox, SearchesAreAnswered) {
  ASSERT_EQ(sandbox->baseUrl().rfind("https://127.0.0.1:", 0), 0u) << sandbox->baseUrl();
  struct Case {
    const char* phrase;
    // The total counts matches, not the items on the page: 12 is expected although search asks for
    // 5 per page. A phrase that matches nothing is still a success, with total 0.
    int total;
  } const cases[] = {{"\xE6\x99\xA8\xE9\x9B\xA8", 1}, {"", 12}, {"no such track", 0}};
  for (const Case& c : cases) {
    const Answer answer = search(sandbox->settings(), c.phrase, files.caFile);
    EXPECT_EQ(answer.calls, 1) << c.phrase;
    ASSERT_TRUE(answer.success) << c.phrase << ": " << answer.code;
    EXPECT_EQ(answer.json["code"].asInt(), 200) << c.phrase;
    EXPECT_EQ(answer.json["data"]["total"].asInt(), c.total) << c.phrase;
  }
}

TEST_F(HttpsSandbox, ATrackIsDownloadedWhole) {
  const Answer answer = libraryCall(
      sandbox->settings(), kDownload,
      {{"ip", "127.0.0.1"}, {"pinType", "1"}, {"resourceId", "1004"}, {"userPin", "u1"}}, files.caFile);
  ASSERT_TRUE(answer.success) << answer.code;
  const std::string url = answer.json["data"]["downloadUrl"].asString();
  // The slash closes the port number: without it, a base ending in :4433 would also accept an
  // address on :44331.
  ASSERT_EQ(url.rfind(sandbox->baseUrl() + "/", 0), 0u) << url;

  const std::filesystem::path destination = dir.path() / "1004.wav";
  HttpUtils::FileRequest request(1004, url, velvo_test::utf8(destination));
  // The CA file is set on each request object, so the one given to libraryCall has to be given
  // again for the file.
  request.caFile = files.caFile;
  request.perform();
  ASSERT_TRUE(request.success) << request.code;
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing the bytes of both files.
  EXPECT_TRUE(velvo_test::readFile(destination) == sandbox->sandbox().catalogue().track(1004)->wav)
      << "the file differs from the track served";
}

TEST_F(HttpsSandbox, ThreeHundredSearchesAtOnceAreEachAnsweredOnce) {
  constexpr int kSearches = 300;
  // Sized in full beforehand: each thread writes only its own element and nothing is reallocated,
  // so no lock is needed.
  std::vector<Answer> answers(kSearches);
  std::atomic<int> waiting{kSearches};
  std::vector<std::thread> callers;
  callers.reserve(kSearches);
  const nimbo_signer::GatewaySettings settings = sandbox->settings();
  for (int i = 0; i < kSearches; ++i) {
    // The index is copied because the loop goes on changing it. The rest is captured by reference
    // and outlives the threads, which are joined before the checks.
    callers.emplace_back([&, i] {
      // Released together, so the calls truly overlap.
      --waiting;
      while (waiting.load() > 0) std::this_thread::yield();
      answers[i] = search(settings, i % 2 == 0 ? "rain" : "", files.caFile);
    });
  }
  for (std::thread& caller : callers) caller.join();
  for (int i = 0; i < kSearches; ++i) {
    EXPECT_EQ(answers[i].calls, 1) << "search " << i;
    EXPECT_TRUE(answers[i].success) << "search " << i << ": " << answers[i].code;
    EXPECT_EQ(answers[i].json["code"].asInt(), 200) << "search " << i;
  }
}

TEST_F(HttpsSandbox, ClientsOfOtherRootsAreRefused) {
  velvo_gateway::SelfSignedFiles other;
  std::string error;
  ASSERT_TRUE(velvo_gateway::makeSelfSignedFiles(velvo_test::utf8(dir.path() / "other"), other, error)) << error;
  struct Case {
    const char* name;
    std::string caFile;
  } const cases[] = {{"another sandbox's CA", other.caFile}, {"the system's roots", ""}};
  for (const Case& c : cases) {
    const Answer answer = search(sandbox->settings(), "", c.caFile);
    // A refused connection is still reported through the callback, once.
    EXPECT_EQ(answer.calls, 1) << c.name;
    EXPECT_FALSE(answer.success) << c.name;
    // Here code carries curl's own error number, 60 for a failed peer verification, instead of an
    // HTTP status.
    EXPECT_EQ(answer.code, CURLE_PEER_FAILED_VERIFICATION) << c.name;
  }
}

// A host names the sandbox's CA file in its gateway settings: its searches
// and its download go over HTTPS verified against that file alone, and with
// another CA file nothing is answered and nothing lands in the cache.
TEST_F(HttpsSandbox, AHostTrustsTheCaFileOfItsGatewaySettings) {
  const nimbo_signer::GatewaySettings settings = sandbox->settings();
  GatewayConfig config;
  config.baseUrl = settings.baseUrl;
  config.region = settings.region;
  config.serviceName = settings.serviceName;
  config.accessKeyId = settings.accessKeyId;
  config.secretAccessKey = std::string(settings.secretAccessKey.view());
  config.caFile = files.caFile;
  ASSERT_TRUE(VelvoMusicWrapper::configureGateway(config));
  VelvoMusicWrapper::setWorkDirectory(velvo_test::utf8(dir.path() / "work"));
  // Destroy is the deleter, so the wrapper is released when the test body ends, before the fixture
  // stops the sandbox and removes the folder.
  std::unique_ptr<VelvoMusicWrapper, void (*)(VelvoMusicWrapper*)> music(VelvoMusicWrapper::Create(),
                                                                         &VelvoMusicWrapper::Destroy);
  struct Heard {
    velvo_test::Waiter answered;
    std::mutex lock;  // guards what follows: written on a worker, read by the test
    bool success = false;
    int code = 0;
    int total = 0;
  };
  const auto searchOnce = [&music] {
    // The callback shares ownership of heard, so one arriving after the wait has timed out still
    // writes to live memory.
    auto heard = std::make_shared<Heard>();
    MusicSearchParams params;
    params.phrase = "";
    music->searchMusic(params, [heard](bool success, int code, int total, const std::vector<MusicItem>&) {
      {
        std::lock_guard<std::mutex> guard(heard->lock);
        heard->success = success;
        heard->code = code;
        heard->total = total;
      }
      // Signalled after the fields are written and the lock is released, so the woken test finds
      // them complete.
      heard->answered.arrive();
    });
    // ASSERT cannot be used in a lambda that returns a value. After a timeout the tuple is
    // normally still (false, 0, 0), which fails the first comparison too.
    EXPECT_TRUE(heard->answered.waitFor(1));
    std::lock_guard<std::mutex> guard(heard->lock);
    return std::make_tuple(heard->success, heard->code, heard->total);
  };
  EXPECT_EQ(searchOnce(), std::make_tuple(true, 200, 12));

  auto done = std::make_shared<Heard>();
  music->downloadMusic("u1", 1004, 1, "wav", "127.0.0.1", nullptr,
                       [done](std::int64_t, bool success, int code, const std::string&) {
                         {
                           std::lock_guard<std::mutex> guard(done->lock);
                           done->success = success;
                           done->code = code;
                         }
                         done->answered.arrive();
                       });
  ASSERT_TRUE(done->answered.waitFor(1));
  {
    std::lock_guard<std::mutex> guard(done->lock);
    EXPECT_TRUE(done->success) << done->code;
  }
  EXPECT_TRUE(velvo_test::readFile(dir.path() / "work" / "music" / "1004.wav") ==
              sandbox->sandbox().catalogue().track(1004)->wav)
      << "the cached file differs from the track served";

  velvo_gateway::SelfSignedFiles other;
  std::string error;
  ASSERT_TRUE(velvo_gateway::makeSelfSignedFiles(velvo_test::utf8(dir.path() / "other"), other, error)) << error;
  // Only the CA file changes, and music is not created again: the next search must fail through
  // the existing wrapper, so new settings have to reach it.
  config.caFile = other.caFile;
  ASSERT_TRUE(VelvoMusicWrapper::configureGateway(config));
  // No answer at all reaches the host as an answer without a readable code.
  EXPECT_EQ(searchOnce(), std::make_tuple(false, velvomusic::codes::kUnreadableAnswer, 0));
}

TEST(HttpsSandboxFiles, ACertificateWithAnotherPairsKeyIsRefused) {
  velvo_test::TempDir dir;
  velvo_gateway::SelfSignedFiles first;
  velvo_gateway::SelfSignedFiles second;
  std::string error;
  ASSERT_TRUE(velvo_gateway::makeSelfSignedFiles(velvo_test::utf8(dir.path() / "a"), first, error)) << error;
  ASSERT_TRUE(velvo_gateway::makeSelfSignedFiles(velvo_test::utf8(dir.path() / "b"), second, error)) << error;
  // The mask leaves out special bits such as set-user-ID. What remains must be exactly 0600: read
  // and write for the owner, nothing for others.
  EXPECT_EQ(std::filesystem::status(first.keyFile).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  velvo_gateway::SandboxOptions options = velvo_test::sandboxOptions();
  options.tlsCertificateFile = first.certificateFile;
  // Both files come from successfully made pairs, so what is wrong is only that they do not belong
  // together.
  options.tlsKeyFile = second.keyFile;
  velvo_gateway::SandboxServer server(options);
  EXPECT_FALSE(server.tlsUsable());
  // Port 0 asks the system for any free port, so a port already in use cannot explain the -1.
  EXPECT_EQ(server.bind(0), -1);
}

}  // namespace
