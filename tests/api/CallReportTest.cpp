// What a host hears of each call beside its own callable: the call's
// report for every kind of failure, and the words for each code.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <velvomusic/api/VelvoMusicWrapper.h>
#include <velvomusic/velvomusic.h>

#include "support/CertificatePem.h"
#include "support/Eventually.h"
#include "support/FaultyHttpPeer.h"
#include "support/GatewayReplay.h"
#include "support/GatewayTestSettings.h"
#include "support/LocalHttpServer.h"
#include "support/LoopbackSocket.h"
#include "support/ResettingGateway.h"
#include "support/TempDir.h"
#include "support/Waiter.h"

namespace {

using velvo_test::FaultyHttpPeer;
using velvo_test::LocalHttpServer;
using velvo_test::PeerFault;
using velvo_test::PeerReply;
using velvo_test::PeerRequest;
using velvo_test::ResettingGateway;

// Every report the host's callable received, with what the host's own
// callable had received by then.
class ReportLog {
 public:
  struct Entry {
    CallReport report;
    // Copied from `hostCalls` as the report arrives. A value of 1 after a single call therefore
    // proves that the host's own callable had already run when the report was delivered.
    int hostCallsBefore = 0;
    std::thread::id thread;
  };

  // The callback is a static setting of VelvoMusicWrapper and holds `this`, so one log listens at
  // a time and it has to outlive the calls it watches. The destructor puts an empty callback in
  // its place.
  ReportLog() {
    VelvoMusicWrapper::setCallReportCallback([this](const CallReport& report) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        entries.push_back({report, hostCalls, std::this_thread::get_id()});
      }
      // The entry is stored before the arrival is counted, so once waitFor(n) returns true at
      // least n entries are in the list. The lock is already released here, so the woken test does
      // not run straight into a held mutex.
      waiter.arrive();
    });
  }
  ~ReportLog() { VelvoMusicWrapper::setCallReportCallback(CallReportCallback()); }

  // Tests call this from inside their own callables, on whatever thread runs them. The next report
  // then records the raised count, and its thread can be compared with the one remembered here.
  void hostCalled() {
    std::lock_guard<std::mutex> lock(mutex);
    ++hostCalls;
    hostThread = std::this_thread::get_id();
  }
  // `count` is the total since the log was made, not a number of further reports: a test that has
  // seen one report waits for 2 to see the next.
  bool waitFor(int count) { return waiter.waitFor(count, std::chrono::seconds(60)); }
  // Returns a copy, so a test can read the entries without the lock. Keep the result in a variable
  // before taking references into it.
  std::vector<Entry> all() {
    std::lock_guard<std::mutex> lock(mutex);
    return entries;
  }
  std::thread::id lastHostThread() {
    std::lock_guard<std::mutex> lock(mutex);
    return hostThread;
  }

 private:
  std::mutex mutex;  // guards entries, hostCalls, hostThread: workers and the test
  std::vector<Entry> entries;
  int hostCalls = 0;
  std::thread::id hostThread;
  velvo_test::Waiter waiter;
};

// Returns the library's own verdict on the settings, so a test can also use it to expect a
// refusal. The default secret is the one the checking gateway signs with; no CA file is set here.
bool configure(const std::string& baseUrl, const std::string& secret = velvo_test::kTestSecretAccessKey) {
  GatewayConfig config;
  config.baseUrl = baseUrl;
  config.region = velvo_test::kTestRegion;
  config.serviceName = velvo_test::kTestServiceName;
  config.accessKeyId = velvo_test::kTestAccessKeyId;
  config.secretAccessKey = secret;
  return VelvoMusicWrapper::configureGateway(config);
}

// A port nothing listens on: bound, then closed.
int closedPort() {
  int port = 0;
  velvo_test::SocketHandle socket = velvo_test::bindLoopback(1, port);
  velvo_test::closeSocket(socket);
  return port;
}

// 600000 bytes in two unlike halves. A break half-way leaves 300000 bytes for the second answer,
// so a byte count taken from the last answer alone would differ from the size of the file.
const std::string kFile = std::string(300000, 'a') + std::string(300000, 'b');

// The peer of a dropped download: the first answer breaks off half-way
// through the file, the next continues it from where it broke.
PeerReply resumableFile(const PeerRequest& request) {
  PeerReply reply;
  // Both answers carry the same entity tag and announce byte ranges, which is how HTTP tells a
  // client that the file can be continued and is still the same one.
  reply.headers = {"ETag: \"v1\"", "Accept-Ranges: bytes"};
  const std::string range = request.header("Range");
  if (range.empty()) {
    reply.body = kFile;
    reply.fault = PeerFault::CloseInBody;
    return reply;
  }
  // For "bytes=300000-" the text after "=" is "300000-", and stoul stops at the dash, giving
  // 300000. The reply is then the last 300000 bytes under "Content-Range: bytes
  // 300000-599999/600000"; the end position is inclusive, hence size() - 1.
  const std::size_t from = std::stoul(range.substr(range.find('=') + 1));
  reply.status = 206;
  reply.body = kFile.substr(from);
  reply.headers.push_back("Content-Range: bytes " + std::to_string(from) + "-" +
                          std::to_string(kFile.size() - 1) + "/" + std::to_string(kFile.size()));
  return reply;
}

// These settings are static and would carry over from one test to the next, so SetUp puts logging
// and download limits back to a known state and points the work directory at the fixture's own
// temporary directory.
class CallReports : public ::testing::Test {
 protected:
  void SetUp() override {
    VelvoMusicWrapper::setWorkDirectory(velvo_test::utf8(dir.path()));
    VelvoMusicWrapper::setLogCallback(LogLevel::Error, LogCallback());
    VelvoMusicWrapper::setLogFile(std::string(), 0, LogLevel::Error);
    VelvoMusicWrapper::setDownloadTimeLimit(0);
    VelvoMusicWrapper::setDownloadSizeLimit(0);
    wrapper = VelvoMusicWrapper::Create();
  }
  void TearDown() override {
    VelvoMusicWrapper::Destroy(wrapper);
    // Waits up to 60 seconds for work still running after Destroy. This has to happen in TearDown,
    // because `dir` is destroyed with the fixture right afterwards and a late worker could still
    // be using the directory.
    EXPECT_TRUE(VelvoMusicWrapper::waitUntilIdle(60000));
  }

  velvo_test::TempDir dir;
  VelvoMusicWrapper* wrapper = nullptr;
};

// The gateway's own refusal of a signature made with the wrong secret:
// every call is signed again with the right one and compared.
class CheckingGateway {
 public:
  // The route is registered before the server starts, so no request can arrive unhandled. `answer`
  // runs only for requests whose signature matched, and it runs on a server thread.
  explicit CheckingGateway(std::function<void(httplib::Response&)> answer) : answer(std::move(answer)) {
    http.server().Post(R"(/music/api/resMusic/.*)", [this](const httplib::Request& request,
                                                            httplib::Response& response) {
      velvo_test::ReceivedRequest arrived;
      arrived.path = request.path;
      arrived.headers = request.headers;
      arrived.body = request.body;
      // The expected value is worked out from the request as it arrived, so the caller's own date
      // and nonce headers go into it. A request signed with another secret gives a different
      // signature and ends in the 401 below.
      const std::string expected =
          velvo_test::expectedAuthorization(arrived, velvo_test::gatewaySettings(http.url("")));
      // A request without the header yields an empty string here, which is compared like any other
      // value.
      if (request.get_header_value("authorization") != expected) {
        response.status = 401;
        response.set_content(
            R"({"error":{"code":401,"message":"signature mismatch","status":"Unauthorized"},)"
            R"("requestId":"req-signature-401"})",
            "application/json");
        return;
      }
      // The constructor's parameter has the same name as the member and was moved from in the
      // initialiser list. `this->` selects the member that now holds the callable.
      this->answer(response);
    });
    http.start();
  }
  std::string url() const { return http.url(""); }

 private:
  // Declared before `http`, so it is destroyed after the server whose handler calls it.
  std::function<void(httplib::Response&)> answer;
  LocalHttpServer http;
};

TEST_F(CallReports, EachFailureKindReachesTheHostWithItsFigures) {
  // Declared before the gateway whose answer captures it by reference, so the file peer is
  // destroyed after that gateway.
  FaultyHttpPeer filePeer(&resumableFile);
  CheckingGateway gateway([&filePeer](httplib::Response& response) {
    response.set_content(R"({"code":200,"requestId":"req-ok","data":{"downloadId":1,"downloadUrl":")" +
                             filePeer.url("/track.wav") + R"("}})",
                         "application/json");
  });
  CheckingGateway oversize([](httplib::Response& response) {
    // 65 MiB is 68157440 bytes, one MiB over the 64 MiB the library accepts for an answer. The
    // status line still arrives as 200, which is why that row expects an HTTP status together with
    // a curl error.
    response.set_content(std::string(65u * 1024u * 1024u, ' '), "application/json");
  });
  LocalHttpServer untrusted(LocalHttpServer::Transport::Tls);
  untrusted.server().Post(".*", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("{}", "application/json");
  });
  untrusted.start();
  int silentPort = 0;
  // The system completes the TCP connection from the listen backlog, but no TLS byte ever comes
  // back. The client gets as far as the handshake and waits there until its time limit ends the
  // call.
  velvo_test::SocketHandle silent = velvo_test::bindLoopback(16, silentPort);  // never accepts

  // One row per kind of outcome. `hostCode` is expected both in the host's callable and in the
  // report, while `httpStatus` and `curlCode` tell how far the call got: a status of 0 means no
  // HTTP answer was read.
  struct Case {
    const char* name;
    std::string baseUrl;
    std::string secret;
    bool download;       // downloadMusic, else searchMusic
    int hostCode;        // what the host's callable receives
    int httpStatus;
    // libcurl's own result codes: 7 for a refused connection, 6 for a host name that does not
    // resolve, 60 for a certificate that fails verification, 28 for a timeout and 23 for a write
    // error, here when the answer grows too large. It is 0 when the transfer itself went well,
    // even if the gateway answered 401.
    int curlCode;
    const char* requestId;
    int attempts;
  };
  const std::string right = velvo_test::kTestSecretAccessKey;
  const Case cases[] = {
      {"wrong secret", gateway.url(), "00000000000000000000000000000000", false, 401, 401, 0,
       "req-signature-401", 1},
      {"stopped gateway", "http://127.0.0.1:" + std::to_string(closedPort()), right, false, -1, 0, 7, "", 1},
      {"unresolvable host", "http://velvo-gateway.invalid", right, false, -1, 0, 6, "", 1},
      {"refused certificate", untrusted.url(""), right, false, -1, 0, 60, "", 1},
      {"stalled handshake", "https://127.0.0.1:" + std::to_string(silentPort), right, false, -1, 0, 28, "", 1},
      {"64 MiB answer", oversize.url(), right, false, -2, 200, 23, "", 1},
      {"resumed download", gateway.url(), right, true, 0, 206, 0, "", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(configure(c.baseUrl, c.secret));
    // A new log for each row starts both counts at zero, so the expected figures do not depend on
    // the rows before it.
    ReportLog log;
    // A value that no row expects, so a callable that never ran cannot pass for one that delivered
    // a code.
    int hostCode = 12345;
    if (c.download) {
      wrapper->downloadMusic("", 1001, 0, "wav", "", DownloadProgressCallback(),
                             [&](std::int64_t, bool, int code, const std::string&) {
                               hostCode = code;
                               log.hostCalled();
                             });
    } else {
      MusicSearchParams params;
      params.page = 1;
      params.perpage = 10;
      wrapper->searchMusic(params, [&](bool, int code, int, const std::vector<MusicItem>&) {
        hostCode = code;
        log.hostCalled();
      });
    }
    // A download makes two reports, one for the file and one for the endpoint call that supplied
    // its address; a search makes one. Since the report follows the host's callable, this wait
    // also ends the callable's use of the local variables it captured by reference.
    ASSERT_TRUE(log.waitFor(c.download ? 2 : 1));
    const auto entries = log.all();
    // The file's report comes first for a download, so front() is the report the row describes in
    // both kinds of call.
    const ReportLog::Entry& entry = entries.front();
    const CallReport& report = entry.report;
    EXPECT_EQ(entry.hostCallsBefore, 1) << "the host's callable comes first";
    EXPECT_EQ(entry.thread, log.lastHostThread()) << "on the call's thread";
    EXPECT_EQ(hostCode, c.hostCode);
    EXPECT_EQ(report.operation, c.download ? "download" : "searchMusic");
    EXPECT_EQ(report.code, c.hostCode);
    EXPECT_EQ(report.httpStatus, c.httpStatus);
    EXPECT_EQ(report.curlCode, c.curlCode) << report.curlText;
    EXPECT_EQ(report.curlText.empty(), c.curlCode == 0) << report.curlText;
    EXPECT_EQ(report.requestId, c.requestId);
    EXPECT_EQ(report.attempts, c.attempts);
    EXPECT_LE(report.nameLookupMicroseconds, report.totalMicroseconds);
    EXPECT_LE(report.firstByteMicroseconds, report.totalMicroseconds);
    // Connection and first-byte times are required to be positive only where an HTTP answer
    // arrived. The other rows failed before that point, so only the upper bounds above apply to
    // them.
    if (c.httpStatus != 0) {
      EXPECT_GT(report.firstByteMicroseconds, 0);
      EXPECT_GT(report.connectMicroseconds, 0);
    }
    if (c.download) {
      EXPECT_TRUE(report.resumed);
      // The total covers both attempts: all 600000 bytes, not just the part delivered by the 206
      // answer.
      EXPECT_EQ(report.bytes, static_cast<std::int64_t>(kFile.size()));
      // The file is fetched from its own address without a gateway signature, so this report has
      // no nonce. The endpoint call below does have one.
      EXPECT_TRUE(report.nonce.empty());
      // Then the download endpoint's own call, signed, with the gateway's id.
      ASSERT_EQ(entries.size(), 2u);
      const CallReport& endpoint = entries[1].report;
      EXPECT_EQ(endpoint.operation, "downloadMusic");
      EXPECT_EQ(endpoint.httpStatus, 200);
      EXPECT_EQ(endpoint.code, 200);
      EXPECT_EQ(endpoint.requestId, "req-ok");
      // The length of a formatted nonce: two braces, 8 + 4 + 4 digits for the first three GUID
      // fields, and 16 characters for the last eight bytes make 34.
      EXPECT_EQ(endpoint.nonce.size(), 34u);
      EXPECT_FALSE(endpoint.resumed);
    } else {
      EXPECT_EQ(report.nonce.size(), 34u) << "the call's own id: " << report.nonce;
      EXPECT_EQ(report.bytes, 0);
    }
  }
  velvo_test::closeSocket(silent);
}

TEST_F(CallReports, ACallNotSentIsReportedWithoutFigures) {
  ASSERT_TRUE(configure("http://127.0.0.1:" + std::to_string(closedPort())));
  ReportLog log;
  // The format "../x" contains a path step and is refused before anything is sent. The report is
  // therefore the endpoint operation's, with 0 attempts; had the call gone out, the closed port
  // would have given a connection error and one attempt.
  wrapper->downloadMusic("", 5, 0, "../x", "", DownloadProgressCallback(),
                         [&](std::int64_t, bool, int, const std::string&) { log.hostCalled(); });
  ASSERT_TRUE(log.waitFor(1));
  // A copy is needed: all() returns a temporary vector, and a reference into it would dangle after
  // this statement.
  const CallReport report = log.all().front().report;
  EXPECT_EQ(log.all().front().hostCallsBefore, 1);
  EXPECT_EQ(report.operation, "downloadMusic");
  EXPECT_EQ(report.code, velvomusic::codes::kUnsafeFormat);
  EXPECT_EQ(report.attempts, 0);
  EXPECT_EQ(report.httpStatus, 0);
  EXPECT_TRUE(report.nonce.empty());
}

TEST_F(CallReports, AKeptConnectionIsReportedReused) {
  CheckingGateway gateway([](httplib::Response& response) {
    response.set_content(R"({"code":200,"data":{"total":0,"musics":[]}})", "application/json");
  });
  ASSERT_TRUE(configure(gateway.url()));
  ReportLog log;
  MusicSearchParams params;
  for (int call = 1; call <= 2; ++call) {
    // The calls run strictly one after the other. The second starts only once the first has been
    // answered and reported, so that the first call's connection can be free for reuse.
    velvo_test::Waiter answered;
    wrapper->searchMusic(params, [&](bool, int, int, const std::vector<MusicItem>&) { answered.arrive(); });
    ASSERT_TRUE(answered.waitFor(1));
    ASSERT_TRUE(log.waitFor(call));
  }
  const auto entries = log.all();
  EXPECT_FALSE(entries[0].report.connectionReused);
  EXPECT_TRUE(entries[1].report.connectionReused);
  EXPECT_EQ(entries[1].report.code, 200);
  // Reusing the connection must not reuse the signature's nonce: each call is signed with a new
  // one.
  EXPECT_NE(entries[0].report.nonce, entries[1].report.nonce);
}

// A call whose kept connection dropped under the sent request is signed
// anew and sent once more: its one report counts both sendings and names
// the nonce the gateway answered, for each kind of gateway call.
TEST_F(CallReports, AResentCallReportsBothSendingsAndItsFreshNonce) {
  // Each row wraps one operation behind the same signature, so the loop below can put every kind
  // of call through the same dropped connection.
  struct Case {
    const char* operation;
    // Starts the call; its callable tells `log`, then `done`.
    std::function<void(VelvoMusicWrapper*, ReportLog&, velvo_test::Waiter&)> call;
  } cases[] = {
      {"searchMusic",
       [](VelvoMusicWrapper* w, ReportLog& log, velvo_test::Waiter& done) {
         w->searchMusic(MusicSearchParams(), [&](bool, int, int, const std::vector<MusicItem>&) {
           log.hostCalled();
           done.arrive();
         });
       }},
      {"searchInspire",
       [](VelvoMusicWrapper* w, ReportLog& log, velvo_test::Waiter& done) {
         w->searchInspire(1, 10, "calm", "", [&](bool, int, int, const std::vector<InspireItem>&) {
           log.hostCalled();
           done.arrive();
         });
       }},
      {"viewInspire",
       [](VelvoMusicWrapper* w, ReportLog& log, velvo_test::Waiter& done) {
         w->viewInspire(1, 10, 42, [&](bool, int, int, const std::vector<MusicItem>&) {
           log.hostCalled();
           done.arrive();
         });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    // Every second request read is cut off: the first call's, on a new
    // connection, is answered; the second's, on the kept one, is cut.
    ResettingGateway resetting(2, R"({"code":200,"requestId":"req-kept","data":{"total":0,"musics":[]}})");
    ASSERT_TRUE(configure(resetting.baseUrl()));
    ReportLog log;
    // The first call leaves a kept connection behind, and the second is the one that meets the
    // cut. Waiting for each report keeps the entries in call order.
    for (int call = 1; call <= 2; ++call) {
      velvo_test::Waiter answered;
      c.call(wrapper, log, answered);
      ASSERT_TRUE(answered.waitFor(1));
      ASSERT_TRUE(log.waitFor(call));
    }
    const auto entries = log.all();
    ASSERT_EQ(entries.size(), 2u);
    // Three requests reach the gateway for two calls: the first is answered, the second is cut,
    // and the third, sent again for the second call, is answered. That gives one reset, two
    // answered nonces and two reports.
    ASSERT_EQ(resetting.resets(), 1);
    EXPECT_EQ(resetting.replays(), 0) << "no nonce went twice";
    const std::vector<std::string> answeredNonces = resetting.answeredNonces();
    ASSERT_EQ(answeredNonces.size(), 2u);
    const CallReport& first = entries[0].report;
    const CallReport& resent = entries[1].report;
    EXPECT_EQ(first.operation, c.operation);
    EXPECT_EQ(first.attempts, 1);
    EXPECT_EQ(first.nonce, answeredNonces[0]);
    EXPECT_EQ(resent.operation, c.operation);
    EXPECT_EQ(resent.attempts, 2);
    EXPECT_EQ(resent.nonce, answeredNonces[1]) << "the nonce of the sending the gateway answered";
    EXPECT_EQ(resent.httpStatus, 200);
    EXPECT_EQ(resent.curlCode, 0) << resent.curlText;
    EXPECT_EQ(resent.requestId, "req-kept");
    EXPECT_FALSE(resent.connectionReused) << "sent once more on a new connection";
    EXPECT_EQ(entries[1].hostCallsBefore, 2) << "the host's callable comes first";
    EXPECT_EQ(entries[1].thread, log.lastHostThread()) << "on the call's thread";
  }
}

// Nothing the log writes at its most detailed, nor any report, holds the
// secret, the call's Authorization value, its signature, or the signature
// a download address carries in its query.
TEST_F(CallReports, NoLineAndNoReportHoldsASecret) {
  const std::string secret = velvo_test::kTestSecretAccessKey;
  const std::string fileSignature = "dl-signature-5f2c9a";
  FaultyHttpPeer filePeer([](const PeerRequest&) {
    PeerReply reply;
    reply.body = "RIFF....WAVE";
    return reply;
  });
  // Declared before `gateway`, as is the vector it guards, so both are destroyed after the server
  // whose handler uses them.
  std::mutex seenMutex;  // guards authorizations: the server's threads and the test
  std::vector<std::string> authorizations;
  LocalHttpServer gateway;
  gateway.server().Post(R"(/music/api/resMusic/.*)", [&](const httplib::Request& request,
                                                          httplib::Response& response) {
    {
      std::lock_guard<std::mutex> lock(seenMutex);
      authorizations.push_back(request.get_header_value("authorization"));
    }
    // The path decides the answer: the download endpoint gets a file address with a signature in
    // its query, and the search gets an empty result list.
    if (request.path.find("download") != std::string::npos) {
      response.set_content(R"({"code":200,"data":{"downloadUrl":")" +
                               filePeer.url("/t.wav?Expires=1&Signature=" + fileSignature) + R"("}})",
                           "application/json");
    } else {
      response.set_content(R"({"code":200,"data":{"total":0,"musics":[]}})", "application/json");
    }
  });
  gateway.start();
  ASSERT_TRUE(configure(gateway.url("")));

  std::mutex linesMutex;  // guards lines: the library's threads and the test
  std::vector<std::string> lines;
  // Debug is used for both the callback and the file, since the finer the level, the more request
  // detail could reach a line. The callable captures local variables, so it has to be replaced
  // before they go out of scope.
  VelvoMusicWrapper::setLogCallback(LogLevel::Debug, [&](LogLevel, const char* area, const char* text) {
    std::lock_guard<std::mutex> lock(linesMutex);
    lines.push_back(std::string(area) + ": " + text);
  });
  const std::string logFile = velvo_test::utf8(dir.path() / "velvo.log");
  ASSERT_TRUE(VelvoMusicWrapper::setLogFile(logFile, 1 << 20, LogLevel::Debug));
  ReportLog reports;
  velvo_test::Waiter answered;
  MusicSearchParams params;
  wrapper->searchMusic(params, [&](bool, int, int, const std::vector<MusicItem>&) { answered.arrive(); });
  wrapper->downloadMusic("", 7, 0, "wav", "", DownloadProgressCallback(),
                         [&](std::int64_t, bool, int, const std::string&) { answered.arrive(); });
  ASSERT_TRUE(answered.waitFor(2));
  // Two callables but three reports: the search, the file transfer, and the endpoint call that
  // gave the file's address.
  ASSERT_TRUE(reports.waitFor(3));
  // Both outputs are switched off before their contents are examined, so the check works on a
  // finished set of lines and a closed chapter of the file.
  VelvoMusicWrapper::setLogCallback(LogLevel::Error, LogCallback());
  VelvoMusicWrapper::setLogFile(std::string(), 0, LogLevel::Error);

  std::vector<std::string> texts;
  {
    std::lock_guard<std::mutex> lock(linesMutex);
    texts = lines;
  }
  texts.push_back(velvo_test::readFile(logFile));
  for (const ReportLog::Entry& entry : reports.all()) {
    const CallReport& r = entry.report;
    texts.insert(texts.end(), {r.operation, r.nonce, r.requestId, r.curlText});
  }
  std::vector<std::string> forbidden = {secret, fileSignature};
  {
    std::lock_guard<std::mutex> lock(seenMutex);
    // The search and the download endpoint each send one signed request here. The file itself is
    // fetched from the other peer and does not count.
    ASSERT_EQ(authorizations.size(), 2u);
    for (const std::string& authorization : authorizations) {
      ASSERT_FALSE(authorization.empty());
      forbidden.push_back(authorization);
      const auto at = authorization.find("Signature=");
      ASSERT_NE(at, std::string::npos) << authorization;
      // "Signature=" is 10 characters long, so this takes what follows it. The bare signature is
      // searched for as well, because a line could leak it without holding the complete header
      // value.
      forbidden.push_back(authorization.substr(at + 10));
    }
  }
  // Guards against an empty success: if nothing had been logged about request headers, no
  // forbidden text would be found either. The placeholder shows that the header was traced with
  // its value taken out.
  bool traced = false;
  for (const std::string& text : texts) {
    for (const std::string& secretPart : forbidden) {
      EXPECT_EQ(text.find(secretPart), std::string::npos) << "\"" << secretPart << "\" in: " << text;
    }
    traced = traced || text.find("authorization: [removed]") != std::string::npos;
  }
  EXPECT_TRUE(traced) << "the debug trace of the request heads ran";
}

// The lines a support desk needs, one action each, at the level and in the
// area the log gives them.
TEST_F(CallReports, TheLogSaysWhatASupportDeskNeeds) {
  struct Line {
    LogLevel level;
    std::string area;
    std::string text;
  };
  std::mutex mutex;  // guards lines: the library's threads and the test
  std::vector<Line> lines;
  VelvoMusicWrapper::setLogCallback(LogLevel::Info, [&](LogLevel level, const char* area, const char* text) {
    std::lock_guard<std::mutex> lock(mutex);
    lines.push_back({level, area, text});
  });
  // True when the host's callable was reached, whatever code it received. The row's log line, not
  // this result, shows how the call went.
  const auto search = [this] {
    velvo_test::Waiter answered;
    wrapper->searchMusic(MusicSearchParams(),
                         [&](bool, int, int, const std::vector<MusicItem>&) { answered.arrive(); });
    return answered.waitFor(1);
  };

  const velvo_test::SelfSignedCertificate own;
  LocalHttpServer tls(own.certificate(), own.privateKey());
  tls.server().Post(".*", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(R"({"code":200,"data":{"total":0,"musics":[]}})", "application/json");
  });
  tls.start();
  const std::string caFile = velvo_test::utf8(dir.path() / "roots.pem");
  // The server's self-signed certificate becomes the only entry of the CA file. This makes the
  // server verifiable and fixes the count in the expected line at 1.
  velvo_test::writeFile(caFile, velvo_test::pemOf(own.certificate()));
  // Shared by several rows, so its request count runs on between them. Two searches in a row send
  // at least two requests, so one of them meets the cut wherever the count stands when the row
  // begins.
  ResettingGateway resetting(2, R"({"code":200,"data":{"total":0,"musics":[]}})");
  FaultyHttpPeer filePeer(&resumableFile);
  CheckingGateway gateway([&filePeer](httplib::Response& response) {
    response.set_content(R"({"code":200,"data":{"downloadUrl":")" + filePeer.url("/track.wav") + R"("}})",
                         "application/json");
  });
  // Placed in the work directory under the id and format that the playback row asks for. The file
  // is found but holds no audio, so playing it fails.
  velvo_test::writeFile(dir.path() / "music" / "81.wav", "not a sound file");

  // `action` returns true when the call went the way the row needs, so rows about a refusal negate
  // the library's result. The log line is checked separately afterwards.
  struct Case {
    const char* name;
    std::function<bool()> action;
    LogLevel level;
    const char* area;
    const char* text;  // a part of the line
  } cases[] = {
      {"refused setting",
       [] { return !configure("ftp://gateway.example"); }, LogLevel::Warning, "gateway",
       "configureGateway refused: baseUrl: "},
      {"refused settings file",
       [this] {
         // The text breaks off after the colon, so parsing fails before any setting can be
         // examined.
         velvo_test::writeFile(dir.path() / "bad.json", "{\"baseUrl\":");
         return !VelvoMusicWrapper::configureGatewayFromFile(velvo_test::utf8(dir.path() / "bad.json")).configured;
       },
       LogLevel::Warning, "gateway", "configureGatewayFromFile refused the settings file: not JSON"},
      {"trust store read",
       [&] {
         // Built by hand because configure() takes no CA file. The search that follows makes the
         // library open a TLS connection.
         GatewayConfig config;
         config.baseUrl = tls.url("");
         config.serviceName = velvo_test::kTestServiceName;
         config.accessKeyId = velvo_test::kTestAccessKeyId;
         config.secretAccessKey = velvo_test::kTestSecretAccessKey;
         config.caFile = caFile;
         return VelvoMusicWrapper::configureGateway(config) && search();
       },
       LogLevel::Info, "http", "trust store read: 1 certificate(s) from the CA file"},
      {"call start", [&] { return configure(resetting.baseUrl()) && search(); }, LogLevel::Info, "service",
       "searchMusic start, nonce "},
      {"call end", [&] { return search(); }, LogLevel::Info, "service", "searchMusic: code 200, http 200, curl 0"},
      {"kept connection dropped", [&] { return search() && search(); }, LogLevel::Info, "http",
       "a kept connection to http://127.0.0.1:"},
      {"resent call's end", [&] { return search() && search(); }, LogLevel::Info, "service", ", attempts 2"},
      {"download resumed",
       [&] {
         velvo_test::Waiter done;
         if (!configure(gateway.url())) return false;
         wrapper->downloadMusic("", 1001, 0, "wav", "", DownloadProgressCallback(),
                                [&](std::int64_t, bool, int, const std::string&) { done.arrive(); });
         return done.waitFor(1);
       },
       LogLevel::Info, "download", "resumed at byte "},
      {"playback device error",
       [this] { return wrapper->playMusic(81, "wav", nullptr) == PlayResult::Failed; }, LogLevel::Warning,
       "player", "playback device error: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard<std::mutex> lock(mutex);
      // Lines of earlier rows are dropped first, because several rows expect similar text and an
      // old line could otherwise satisfy a later row.
      lines.clear();
    }
    // Runs without the mutex held. The log callback takes the same mutex on the library's threads,
    // so holding it while waiting for a call would block both sides.
    ASSERT_TRUE(c.action());
    // A call's end line comes after the host's callable: wait for it.
    const bool found = velvo_test::eventually([&] {
      // Taken anew for each look and released in between, so the library's threads can add the
      // awaited line while the test is polling.
      std::lock_guard<std::mutex> lock(mutex);
      for (const Line& line : lines) {
        // Level, area and text must match in one and the same line; matches spread over different
        // lines do not count.
        if (line.level == c.level && line.area == c.area && line.text.find(c.text) != std::string::npos) {
          return true;
        }
      }
      return false;
    });
    std::lock_guard<std::mutex> lock(mutex);
    std::string seen;
    for (const Line& line : lines) seen += "\n  " + line.area + ": " + line.text;
    EXPECT_TRUE(found) << "lines:" << seen;
  }
  // The callback refers to `lines` and `mutex` of this function, so it is removed before they are
  // destroyed.
  VelvoMusicWrapper::setLogCallback(LogLevel::Error, LogCallback());
}

TEST(CodeText, EachCodeHasWordsForWhereItCameFrom) {
  struct Case {
    int code;
    // The same number can mean different things. For a download, 6 is curl's failure to resolve a
    // host; for a gateway call it is just an answer code of the service. Likewise 401 concerns the
    // signature in one case and the download address in the other.
    CodeContext context;
    const char* words;  // a part of the text
  } cases[] = {
      {401, CodeContext::GatewayCall, "signature"},
      {401, CodeContext::Download, "download address"},
      {404, CodeContext::GatewayCall, "not found"},
      {-1, CodeContext::GatewayCall, "no readable answer"},
      {-1, CodeContext::Download, "temporary"},
      {-2, CodeContext::GatewayCall, "64 MiB"},
      {-10, CodeContext::GatewayCall, "not sent"},
      {-10, CodeContext::Download, "not sent"},
      {-13, CodeContext::Download, "size limit"},
      {6, CodeContext::Download, "resolve"},
      {6, CodeContext::GatewayCall, "service's own answer code"},
      {28, CodeContext::Download, "timed out"},
      {60, CodeContext::Download, "CA file"},
      {0, CodeContext::Download, "done"},
      {20001, CodeContext::GatewayCall, "service's own answer code"},
      {VELVO_INVALID_ARGUMENT, CodeContext::GatewayCall, "invalid argument"},
  };
  for (const Case& c : cases) {
    const std::string text = VelvoMusicWrapper::codeText(c.code, c.context);
    EXPECT_NE(text.find(c.words), std::string::npos) << c.code << " " << static_cast<int>(c.context) << ": " << text;
    // The C function takes the context as a plain integer, so this also checks that the
    // enumeration's values mean the same on both sides of the C interface.
    const std::string viaC = velvo_code_text_in(c.code, static_cast<int32_t>(c.context));
    EXPECT_EQ(viaC, text) << c.code;
  }
  // Without a context: a gateway call's own words first, else a download's.
  EXPECT_STREQ(velvo_code_text(401), VelvoMusicWrapper::codeText(401, CodeContext::GatewayCall));
  // 28 has no words of its own as a gateway code, so the download's timeout text is used. 20001
  // below is known in neither context and gets the gateway's general wording.
  EXPECT_STREQ(velvo_code_text(28), VelvoMusicWrapper::codeText(28, CodeContext::Download));
  EXPECT_STREQ(velvo_code_text(20001), VelvoMusicWrapper::codeText(20001, CodeContext::GatewayCall));
}

}  // namespace
