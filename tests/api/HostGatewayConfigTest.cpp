// Gateway settings given by the host through configureGateway, in a process
// with no VELVO_* variable and no settings file (the test registration
// clears them all): the calls are checked by gateways that sign every
// request again with the key pair they accept.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <velvomusic/api/ResultCodes.h>
#include <velvomusic/api/VelvoMusicWrapper.h>

#include "WrapperServiceSupport.h"
#include "support/GatewayReplay.h"
#include "support/GatewayTestSettings.h"
#include "support/LocalHttpServer.h"
#include "support/CertificatePem.h"
#include "support/SelfSignedCertificate.h"
#include "support/TempDir.h"
#include "support/LibraryIdleAtExit.h"

namespace {

using velvo_test::DownloadReports;
using velvo_test::ListAnswers;

const char kTrack[] = "RIFF....a track";

GatewayConfig pair(const std::string& baseUrl, const std::string& keyId, const std::string& secret) {
  GatewayConfig config;
  config.baseUrl = baseUrl;
  config.serviceName = velvo_test::kTestServiceName;
  config.accessKeyId = keyId;
  config.secretAccessKey = secret;
  return config;
}

// A gateway that answers a search with one track and a download with the
// address of its file, but only for a call whose signature it makes again,
// from the bytes that arrived, with a key pair it accepts (401 otherwise).
class CheckingGateway {
 public:
  CheckingGateway() {
    // The tests make a few hundred calls at once, each on a connection of
    // its own, and each kept connection holds a worker of cpp-httplib while
    // idle: a worker for every one, so none waits for another's idle limit.
    http.server().new_task_queue = [] { return new httplib::ThreadPool(320); };
    http.server().Post(R"(/music/api/resMusic/.*)", [this](const httplib::Request& request,
                                                         httplib::Response& response) {
      ++arrived;
      waitUntilReleased();
      if (!signedWithAnAcceptedPair({request.method, request.path, request.headers, request.body})) {
        ++rejected;
        response.status = 401;
        response.set_content(R"({"error":{"code":401,"message":"bad signature"}})", "application/json");
        return;
      }
      ++accepted;
      if (request.path == "/music/api/resMusic/download") {
        response.set_content(R"({"code":200,"data":{"downloadId":1,"downloadUrl":")" +
                                 http.url("/files/7.wav") + R"("}})",
                             "application/json");
      } else {
        response.set_content(R"({"code":200,"data":{"total":1,"musics":[{"id":7,"assetFormat":"wav"}]}})",
                             "application/json");
      }
    });
    http.server().Get("/files/7.wav", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(kTrack, "audio/wav");
    });
    http.start();
  }

  // Only calls signed with this pair are accepted from now on.
  void acceptOnly(const GatewayConfig& config) {
    std::lock_guard<std::mutex> lock(mutex);
    accepting = velvo_test::gatewaySettings(baseUrl());
    accepting.accessKeyId = config.accessKeyId;
    accepting.secretAccessKey = config.secretAccessKey;
  }
  // Holds every call until release().
  void holdCalls() {
    std::lock_guard<std::mutex> lock(mutex);
    held = true;
  }
  void release() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      held = false;
    }
    released.notify_all();
  }
  ~CheckingGateway() { release(); }

  std::string baseUrl() const { return http.url(""); }
  std::atomic<int> arrived{0};  // calls that reached the handler
  std::atomic<int> accepted{0};
  std::atomic<int> rejected{0};

 private:
  bool signedWithAnAcceptedPair(const velvo_test::ReceivedRequest& arrived) {
    nimbo_signer::GatewaySettings keys;
    {
      std::lock_guard<std::mutex> lock(mutex);
      keys = accepting;
    }
    const std::string authorization = arrived.header("authorization");
    return !authorization.empty() &&
           velvo_test::expectedAuthorization(arrived, keys) == authorization;
  }

  void waitUntilReleased() {
    std::unique_lock<std::mutex> lock(mutex);
    released.wait_for(lock, std::chrono::seconds(90), [this] { return !held; });
  }

  // Guards accepting and held; the server's threads and the test.
  std::mutex mutex;
  std::condition_variable released;
  nimbo_signer::GatewaySettings accepting;
  bool held = false;
  velvo_test::LocalHttpServer http;  // last: stopped before what its handlers read goes
};

// Two gateways, each accepting its own key pair only.
struct TwoGateways {
  TwoGateways() {
    a.acceptOnly(pairA);
    b.acceptOnly(pairB);
  }
  CheckingGateway a;
  CheckingGateway b;
  const GatewayConfig pairA = pair(a.baseUrl(), "KEYAKEYAKEYAKEYA", "SECRETASECRETA");
  const GatewayConfig pairB = pair(b.baseUrl(), "KEYBKEYBKEYBKEYB", "SECRETBSECRETB");
};

class HostGatewayConfig : public ::testing::Test {
 protected:
  void SetUp() override {
    VelvoMusicWrapper::setWorkDirectory(work.slashed());
    wrapper = VelvoMusicWrapper::Create();
  }
  void TearDown() override {
    VelvoMusicWrapper::Destroy(wrapper);
    // An https gateway's roots are read ahead on a worker: that read ends
    // before the test's process (and its OpenSSL) does.
    EXPECT_TRUE(VelvoMusicWrapper::waitUntilIdle(60000));
  }

  // Searches and waits for the answer; its code, or 12345 without one.
  int searchCode() {
    ListAnswers<MusicItem> answers;
    MusicSearchParams params;
    params.page = 1;
    params.perpage = 1;
    wrapper->searchMusic(params, answers.callback());
    if (!answers.waitFor(1)) return 12345;
    const auto answer = answers.only();
    return answer.success || answer.code != 200 ? answer.code : -12345;
  }

  velvo_test::TempDir work;
  VelvoMusicWrapper* wrapper = nullptr;
};

TEST_F(HostGatewayConfig, SearchesAndDownloadsWithNoOtherSettings) {
  EXPECT_EQ(VelvoMusicWrapper::gatewayInfo().accessKeyIdSource, GatewaySource::Unset);
  EXPECT_EQ(searchCode(), velvomusic::codes::kNotSent);

  CheckingGateway gateway;
  const GatewayConfig config = pair(gateway.baseUrl(), "KEYAKEYAKEYAKEYA", "SECRETASECRETA");
  gateway.acceptOnly(config);
  ASSERT_TRUE(VelvoMusicWrapper::configureGateway(config));
  EXPECT_EQ(searchCode(), 200);

  DownloadReports reports;
  wrapper->downloadMusic("", 7, 0, "wav", "", reports.progress(), reports.complete());
  ASSERT_TRUE(reports.waitFor(1));
  const auto outcome = reports.only();
  EXPECT_TRUE(outcome.success) << outcome.code;
  EXPECT_EQ(outcome.code, velvomusic::codes::kDownloaded);
  EXPECT_EQ(velvo_test::readFile(work.path() / "music" / "7.wav"), kTrack);
  EXPECT_EQ(gateway.accepted.load(), 2);
  EXPECT_EQ(gateway.rejected.load(), 0);
}

TEST_F(HostGatewayConfig, RenewingAfterTheKeysChangeMakesTheNextCallSucceed) {
  CheckingGateway gateway;
  const GatewayConfig first = pair(gateway.baseUrl(), "KEYAKEYAKEYAKEYA", "SECRETASECRETA");
  const GatewayConfig second = pair(gateway.baseUrl(), "KEYBKEYBKEYBKEYB", "SECRETBSECRETB");
  gateway.acceptOnly(first);
  ASSERT_TRUE(VelvoMusicWrapper::configureGateway(first));
  EXPECT_EQ(searchCode(), 200);

  gateway.acceptOnly(second);  // the gateway's key pair changes
  EXPECT_EQ(searchCode(), 401);
  ASSERT_TRUE(VelvoMusicWrapper::configureGateway(second));
  EXPECT_EQ(searchCode(), 200);
  EXPECT_EQ(VelvoMusicWrapper::gatewayInfo().accessKeyId, second.accessKeyId);
}

// A call on its way keeps the gateway and key pair it started with; the
// next call goes to the new gateway with the new pair.
TEST_F(HostGatewayConfig, ACallInFlightKeepsItsSettings) {
  ListAnswers<MusicItem> held;
  TwoGateways gateways;
  CheckingGateway& before = gateways.a;
  CheckingGateway& after = gateways.b;
  before.holdCalls();
  ASSERT_TRUE(VelvoMusicWrapper::configureGateway(gateways.pairA));

  MusicSearchParams params;
  wrapper->searchMusic(params, held.callback());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (before.arrived == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(VelvoMusicWrapper::configureGateway(gateways.pairB));
  EXPECT_EQ(searchCode(), 200);
  EXPECT_EQ(after.accepted.load(), 1);

  before.release();
  ASSERT_TRUE(held.waitFor(1));
  EXPECT_EQ(held.only().code, 200);
  EXPECT_EQ(before.accepted.load(), 1);
  EXPECT_EQ(before.rejected.load() + after.rejected.load(), 0);
}

// Each call takes the settings of the moment it is made, the view of a
// collection included (its thread may start after the renewal that
// follows the call at once): gateway A, which accepts only pair A, gets
// every call, and gateway B none.
TEST_F(HostGatewayConfig, EveryCallKeepsTheSettingsOfTheMomentItWasMade) {
  TwoGateways gateways;
  constexpr int kRounds = 50;
  ListAnswers<MusicItem> views;
  ListAnswers<MusicItem> searches;
  ListAnswers<InspireItem> inspires;
  DownloadReports downloads;
  MusicSearchParams params;
  for (int i = 0; i < kRounds; ++i) {
    ASSERT_TRUE(VelvoMusicWrapper::configureGateway(gateways.pairA));
    wrapper->viewInspire(1, 5, 9, views.callback());
    ASSERT_TRUE(VelvoMusicWrapper::configureGateway(gateways.pairB));
    ASSERT_TRUE(VelvoMusicWrapper::configureGateway(gateways.pairA));
    wrapper->searchMusic(params, searches.callback());
    wrapper->searchInspire(1, 5, "", "", inspires.callback());
    wrapper->downloadMusic("", 7, 0, "wav", "", nullptr, downloads.complete());
    ASSERT_TRUE(VelvoMusicWrapper::configureGateway(gateways.pairB));
  }
  ASSERT_TRUE(views.waitFor(kRounds, std::chrono::seconds(60)));
  ASSERT_TRUE(searches.waitFor(kRounds, std::chrono::seconds(60)));
  ASSERT_TRUE(inspires.waitFor(kRounds, std::chrono::seconds(60)));
  ASSERT_TRUE(downloads.waitFor(kRounds, std::chrono::seconds(60)));
  int viewsAnswered = 0;
  std::string others;  // the codes of the views not answered
  for (const auto& answer : views.all()) {
    if (answer.success && answer.code == 200) ++viewsAnswered;
    else others += " " + std::to_string(answer.code);
  }
  EXPECT_EQ(viewsAnswered, kRounds) << "other codes:" << others;
  EXPECT_EQ(gateways.b.arrived.load(), 0);
  EXPECT_EQ(gateways.a.rejected.load(), 0);
  // Views, searches, inspiration searches and download calls.
  EXPECT_EQ(gateways.a.accepted.load(), 4 * kRounds);
}

// Two gateways, each accepting one key pair, while another thread renews
// from one to the other as fast as it can: a call signed with one pair's
// key and the other's secret, or sent to the other pair's gateway, is
// refused, so every call succeeding means every call had one whole set.
TEST_F(HostGatewayConfig, RenewingWhileHundredsOfCallsRunNeverMixesTheSettings) {
  TwoGateways gateways;
  const GatewayConfig& a = gateways.pairA;
  const GatewayConfig& b = gateways.pairB;
  ASSERT_TRUE(VelvoMusicWrapper::configureGateway(a));

  std::atomic<bool> renewing{true};
  std::atomic<int> renewals{0};
  std::thread renewer([&] {
    while (renewing) {
      VelvoMusicWrapper::configureGateway(renewals % 2 == 0 ? b : a);
      ++renewals;
      std::this_thread::yield();
    }
  });
  while (renewals < 2) std::this_thread::yield();

  constexpr int kCalls = 300;
  ListAnswers<MusicItem> answers;
  MusicSearchParams params;
  for (int i = 0; i < kCalls; ++i) wrapper->searchMusic(params, answers.callback());
  const bool answered = answers.waitFor(kCalls, std::chrono::seconds(120));
  renewing = false;
  renewer.join();
  ASSERT_TRUE(answered);

  int succeeded = 0;
  for (const auto& answer : answers.all()) succeeded += answer.success && answer.code == 200;
  EXPECT_EQ(succeeded, kCalls);
  EXPECT_EQ(gateways.a.rejected.load() + gateways.b.rejected.load(), 0);
  EXPECT_EQ(gateways.a.accepted.load() + gateways.b.accepted.load(), kCalls);
  EXPECT_GT(renewals.load(), 2);
}

// A refusal changes nothing but configureError, which says why in the
// words the variables and the settings file get, naming the member; the
// next call that is taken clears it.
TEST_F(HostGatewayConfig, RefusedSettingsChangeNothingAndSayWhy) {
  const GatewayConfig good = pair("http://127.0.0.1:9", "KEYAKEYAKEYAKEYA", "SECRETASECRETA");
  ASSERT_TRUE(VelvoMusicWrapper::configureGateway(good));
  EXPECT_EQ(VelvoMusicWrapper::gatewayInfo().configureError, "");
  const struct {
    const char* name;
    std::string GatewayConfig::*field;
    std::string value;
    const char* reason;  // the start of configureError
  } cases[] = {
      {"no access key id", &GatewayConfig::accessKeyId, "", "accessKeyId: is not given"},
      {"no secret", &GatewayConfig::secretAccessKey, "", "secretAccessKey: is not given"},
      {"no base URL", &GatewayConfig::baseUrl, "", "baseUrl: is not given"},
      {"not http", &GatewayConfig::baseUrl, "ftp://127.0.0.1", "baseUrl: is not \"http://\" or \"https://\""},
      {"no host", &GatewayConfig::baseUrl, "http://", "baseUrl: is not \"http://\""},
      {"a path", &GatewayConfig::baseUrl, "http://127.0.0.1:8/music", "baseUrl: is not \"http://\""},
      {"a query", &GatewayConfig::baseUrl, "http://127.0.0.1:8?a=b", "baseUrl: is not \"http://\""},
      {"two trailing slashes", &GatewayConfig::baseUrl, "http://127.0.0.1:8//", "baseUrl: is not \"http://\""},
      {"a line feed in the key id", &GatewayConfig::accessKeyId, "KEY\nKEY",
       "accessKeyId: holds a control character"},
      {"a control character in the secret", &GatewayConfig::secretAccessKey, "SECRET\x01",
       "secretAccessKey: holds a control character"},
      {"a carriage return in the region", &GatewayConfig::region, "cn-north-1\r",
       "region: holds a control character"},
      {"a tab in the service", &GatewayConfig::serviceName, "velvo\tmusic",
       "serviceName: holds a control character"},
      {"a comma in the key id", &GatewayConfig::accessKeyId, "KEYB,KEYB", "accessKeyId: may hold only ASCII"},
      {"a space in the region", &GatewayConfig::region, "cn north", "region: may hold only ASCII"},
      {"a slash in the service", &GatewayConfig::serviceName, "velvo/music", "serviceName: may hold only ASCII"},
      {"a missing CA file", &GatewayConfig::caFile, "/nonexistent/ca.pem", "caFile: no such file"},
      {"a folder as CA file", &GatewayConfig::caFile, "/", "caFile: "},
  };
  for (const auto& c : cases) {
    GatewayConfig config = pair("http://127.0.0.1:8", "KEYBKEYBKEYBKEYB", "SECRETBSECRETB");
    config.*(c.field) = c.value;
    EXPECT_FALSE(VelvoMusicWrapper::configureGateway(config)) << c.name;
    const GatewayInfo info = VelvoMusicWrapper::gatewayInfo();
    EXPECT_EQ(info.baseUrl, good.baseUrl) << c.name;
    EXPECT_EQ(info.accessKeyId, good.accessKeyId) << c.name;
    EXPECT_EQ(info.serviceName, good.serviceName) << c.name;
    EXPECT_EQ(info.region, "cn-north-1") << c.name;
    EXPECT_EQ(info.configureError.rfind(c.reason, 0), 0u) << c.name << ": " << info.configureError;
    EXPECT_EQ(info.configureError.find("SECRETB"), std::string::npos) << c.name;
  }
  ASSERT_TRUE(VelvoMusicWrapper::configureGateway(good));
  EXPECT_EQ(VelvoMusicWrapper::gatewayInfo().configureError, "");
}

// A CA file is taken only when it holds a PEM certificate; gatewayInfo()
// then names it. An empty one, or one of other text, changes nothing.
TEST_F(HostGatewayConfig, CaFileMustHoldACertificate) {
  const GatewayConfig good = pair("https://127.0.0.1:9", "KEYAKEYAKEYAKEYA", "SECRETASECRETA");
  ASSERT_TRUE(VelvoMusicWrapper::configureGateway(good));
  EXPECT_EQ(VelvoMusicWrapper::gatewayInfo().caFileSource, GatewaySource::Unset);
  const auto empty = work.path() / "empty.pem";
  velvo_test::writeFile(empty, "");
  const auto text = work.path() / "text.pem";
  velvo_test::writeFile(text, "no certificate here\n");
  for (const auto& refused : {empty, text}) {
    GatewayConfig config = good;
    config.caFile = velvo_test::utf8(refused);
    EXPECT_FALSE(VelvoMusicWrapper::configureGateway(config)) << refused;
    EXPECT_EQ(VelvoMusicWrapper::gatewayInfo().caFile, "") << refused;
  }
  const auto bundle = work.path() / "ca.pem";
  velvo_test::writeFile(bundle, velvo_test::pemOf(velvo_test::SelfSignedCertificate().certificate()));
  GatewayConfig config = good;
  config.caFile = velvo_test::utf8(bundle);
  ASSERT_TRUE(VelvoMusicWrapper::configureGateway(config));
  const GatewayInfo info = VelvoMusicWrapper::gatewayInfo();
  EXPECT_EQ(info.caFile, config.caFile);
  EXPECT_EQ(info.caFileSource, GatewaySource::Host);
  EXPECT_EQ(info.hostSettingsFile, "");
}

// A settings file the host names is read and checked as the library's own
// settings file is, and must give a whole set; a refused one changes
// nothing and says why without quoting it.
TEST_F(HostGatewayConfig, SettingsFromAFileTheHostNames) {
  CheckingGateway gateway;
  const GatewayConfig first = pair(gateway.baseUrl(), "KEYAKEYAKEYAKEYA", "SECRETASECRETA");
  gateway.acceptOnly(first);
  ASSERT_TRUE(VelvoMusicWrapper::configureGateway(first));
  const std::string secret = "SECRETBSECRETBSECRETB";
  const std::string keys = R"("accessKeyId":"KEYBKEYBKEYBKEYB","secretAccessKey":")" + secret + "\"";
  const auto file = work.path() / "settings.json";
  const struct {
    const char* name;
    std::string text;
    const char* reason;
  } refused[] = {
      {"no secret", R"({"baseUrl":"http://127.0.0.1:9","accessKeyId":"K"})", "it gives no secretAccessKey"},
      {"no base URL nor key pair", R"({"region":"cn-north-1"})",
       "it gives no baseUrl, accessKeyId, secretAccessKey"},
      {"CR/LF in the region", R"({"baseUrl":"http://127.0.0.1:9","region":"a\r\nX: y",)" + keys + "}",
       "member \"region\": holds a control character"},
      {"a path in the base URL", R"({"baseUrl":"http://127.0.0.1:9/api",)" + keys + "}",
       "member \"baseUrl\": is not \"http://\" or \"https://\" and a host (and port) alone"},
      {"a missing CA file", R"({"baseUrl":"http://127.0.0.1:9","caFile":"/nonexistent/ca.pem",)" + keys + "}",
       "member \"caFile\": no such file"},
      {"not JSON", "{" + keys, "not JSON (line 1, column"},
      {"empty", "", "empty"},
  };
  for (const auto& c : refused) {
    velvo_test::writeFile(file, c.text);
    const GatewayFileResult result = VelvoMusicWrapper::configureGatewayFromFile(velvo_test::utf8(file));
    EXPECT_FALSE(result.configured) << c.name;
    EXPECT_EQ(result.reason.rfind(c.reason, 0), 0u) << c.name << ": " << result.reason;
    EXPECT_EQ(result.reason.find(secret), std::string::npos) << c.name;
    EXPECT_EQ(VelvoMusicWrapper::gatewayInfo().accessKeyId, first.accessKeyId) << c.name;
  }
  EXPECT_EQ(VelvoMusicWrapper::configureGatewayFromFile(velvo_test::utf8(work.path())).reason,
            "a directory, not a file");
  EXPECT_EQ(VelvoMusicWrapper::configureGatewayFromFile(velvo_test::utf8(work.path() / "absent.json")).reason,
            "no such file");

  const GatewayConfig second = pair(gateway.baseUrl(), "KEYBKEYBKEYBKEYB", "SECRETBSECRETB");
  gateway.acceptOnly(second);
  velvo_test::writeFile(file, R"({"baseUrl":")" + gateway.baseUrl() + R"(/","serviceName":")" +
                                  velvo_test::kTestServiceName +
                                  R"(","accessKeyId":"KEYBKEYBKEYBKEYB","secretAccessKey":"SECRETBSECRETB"})");
  const GatewayFileResult result = VelvoMusicWrapper::configureGatewayFromFile(velvo_test::utf8(file));
  ASSERT_TRUE(result.configured) << result.reason;
  EXPECT_EQ(result.reason, "");
  const GatewayInfo info = VelvoMusicWrapper::gatewayInfo();
  EXPECT_EQ(info.baseUrl, gateway.baseUrl());  // trailing "/" removed
  EXPECT_EQ(info.accessKeyIdSource, GatewaySource::Host);
  EXPECT_EQ(info.hostSettingsFile, velvo_test::utf8(file));
  EXPECT_EQ(searchCode(), 200);
}

}  // namespace
