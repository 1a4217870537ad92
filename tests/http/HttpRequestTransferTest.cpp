/*
 * Runs HttpRequest against local peers and checks both ends: the bytes that reach the peer, and
 * the success flag, code and body handed to the callback. Most tests go through performAndRecord,
 * which turns the callback's arguments into an Outcome, and then compare that with the requests
 * the local server recorded. The code is the HTTP status when an answer arrived and a libcurl
 * error code when the transfer itself failed. The Outcome is read as soon as perform returns, so
 * the callback must have run by then.
 */
#include <curl/curl.h>
#include <gtest/gtest.h>
#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "http/GatewayCallTimeLimit.h"
#include "http/HttpRequest.h"
#include "support/LocalHttpServer.h"
#include "support/RawHttpCapture.h"

namespace {

using HttpUtils::HttpRequest;
using velvo_test::LocalHttpServer;

// The counter tells a callback that ran twice, or not at all, from one that reported failure; the
// other defaults are what a test sees when it never ran.
struct Outcome {
  int calls = 0;
  bool success = false;
  int code = 0;
  std::string body;
};

// The callback writes to a local by reference, so this works only because perform calls it before
// returning and not from a later moment.
Outcome performAndRecord(HttpRequest& request) {
  Outcome outcome;
  request.perform([&outcome](bool success, int code, const std::string& body) {
    ++outcome.calls;
    outcome.success = success;
    outcome.code = code;
    outcome.body = body;
  });
  return outcome;
}

std::string lower(std::string text) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which
  // UTF-8 bytes are where char is signed.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

TEST(HttpRequestTransfer, SendsHeaderLinesInNameOrderAndExactBody) {
  // The raw bytes are needed here: header order and the missing space after each colon do not
  // survive in a parsed request.
  velvo_test::RawHttpCapture peer("{\"ok\":1}");
  HttpRequest request(peer.url("/music/search"), HttpUtils::Post);
  // The keys are given out of order and must arrive sorted: keyword, page, perpage. The first
  // value mixes UTF-8 text, which must pass unescaped, with a tab, which must become \t, and a
  // slash, which must stay bare.
  request.params = {{"perpage", "20"}, {"page", "1"}, {"keyword", "\xE9\x9F\xB3\xE4\xB9\x90\t/"}};
  request.setHeader("x-nimbo-nonce", "N0");
  request.setHeader("authorization", "AUTH");
  request.setHeader("x-nimbo-date", "20240101T000000Z");
  request.setHeader("content-type", "application/json;charset=utf-8");

  const Outcome outcome = performAndRecord(request);
  EXPECT_EQ(outcome.calls, 1);
  EXPECT_TRUE(outcome.success);
  EXPECT_EQ(outcome.code, 200);
  EXPECT_EQ(outcome.body, "{\"ok\":1}");

  const std::string raw = peer.raw();
  const auto headEnd = raw.find("\r\n\r\n");
  ASSERT_NE(headEnd, std::string::npos) << raw;
  // Adding 2 keeps the line end of the last header, so a search for a whole line also matches when
  // that line closes the head.
  const std::string head = raw.substr(0, headEnd + 2);
  // Searching backwards from position 0 can only match at the start, which makes this a prefix
  // test.
  EXPECT_EQ(head.rfind("POST /music/search HTTP/1.1\r\n", 0), 0u) << head;
  EXPECT_NE(head.find("\r\nauthorization:AUTH\r\n"
                      "content-type:application/json;charset=utf-8\r\n"
                      "x-nimbo-date:20240101T000000Z\r\n"
                      "x-nimbo-nonce:N0\r\n"),
            std::string::npos)
      << head;
  EXPECT_EQ(lower(head).find("user-agent"), std::string::npos) << head;
  // Equal first and last positions mean one occurrence; the check above has already shown that
  // there is one.
  EXPECT_EQ(lower(head).find("content-type"), lower(head).rfind("content-type"))
      << "our content type replaces libcurl's: " << head;
  // Adding 4 skips the blank line. The closing line feed belongs to the body, so anything computed
  // over the body has to include it.
  EXPECT_EQ(raw.substr(headEnd + 4),
            "{\"keyword\":\"\xE9\x9F\xB3\xE4\xB9\x90\\t/\",\"page\":\"1\",\"perpage\":\"20\"}\n");
}

// GoogleTest builds a new fixture for each test, so the recorded requests are those of one test
// alone and can be counted exactly.
class HttpRequestServer : public ::testing::Test {
 protected:
  void SetUp() override {
    server.server().Post("/ok", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("{\"code\":0}", "application/json");
    });
    server.server().Post("/missing", [](const httplib::Request&, httplib::Response& response) {
      response.status = 404;
      response.set_content("{\"code\":404,\"message\":\"no such endpoint\"}", "application/json");
    });
    server.server().Post("/moved", [](const httplib::Request&, httplib::Response& response) {
      response.set_redirect("/ok");
    });
    server.server().Post("/stall", [this](const httplib::Request&, httplib::Response& response) {
      server.pause(std::chrono::seconds(90));  // longer than any limit checked
      response.set_content("late", "text/plain");
    });
    server.start();
  }

  LocalHttpServer server;
};

// Without params the JSON body is the word null, not an empty object, and it still ends in a line
// feed.
TEST_F(HttpRequestServer, EmptyJsonMapSendsNullAndLineFeed) {
  HttpRequest request(server.url("/ok"), HttpUtils::Post);
  const Outcome outcome = performAndRecord(request);
  EXPECT_TRUE(outcome.success);
  const auto received = server.requests();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].method, "POST");
  EXPECT_EQ(received[0].body, "null\n");
}

TEST_F(HttpRequestServer, FormBodyArrivesEscapedWithItsContentType) {
  HttpRequest request(server.url("/ok"), HttpUtils::Post);
  request.params = {{"q", "a b/c"}, {"n", "1"}};
  request.setHeader("Content-Type", "application/x-www-form-urlencoded");
  // Checked before perform: the content type has already switched the body from JSON to a form by
  // this point.
  ASSERT_FALSE(request.jsonBody);
  performAndRecord(request);
  const auto received = server.requests();
  ASSERT_EQ(received.size(), 1u);
  // Form fields are sorted as well, n before q; the space turns into + and the slash into %2F.
  EXPECT_EQ(received[0].body, "n=1&q=a+b%2Fc");
  EXPECT_EQ(received[0].header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_FALSE(received[0].hasHeader("User-Agent"));
}

TEST_F(HttpRequestServer, EmptyFormBodyPostsNothingAndNeverReadsStandardInput) {
  // Standard input holds bytes that must not travel as the body.
  int pipeFds[2];
#if defined(_WIN32)
  ASSERT_EQ(::_pipe(pipeFds, 64, _O_BINARY), 0);
  ASSERT_EQ(::_write(pipeFds[1], "stdin", 5), 5);
  ::_close(pipeFds[1]);
  ASSERT_EQ(::_dup2(pipeFds[0], 0), 0);
#else
  // Closing the write end after five bytes gives a reader "stdin" and then end of file, so a wrong
  // read shows up as a body instead of blocking the test.
  ASSERT_EQ(::pipe(pipeFds), 0);
  ASSERT_EQ(::write(pipeFds[1], "stdin", 5), 5);
  ::close(pipeFds[1]);
  ASSERT_EQ(::dup2(pipeFds[0], STDIN_FILENO), STDIN_FILENO);
#endif

  HttpRequest request(server.url("/ok"), HttpUtils::Post);
  // A content type other than JSON is what makes the body truly empty, since the JSON form would
  // be "null\n". libcurl's default for a POST given no data is to read standard input, which is
  // the case guarded against here.
  request.setHeader("Content-Type", "text/plain");
  const Outcome outcome = performAndRecord(request);
  EXPECT_TRUE(outcome.success);
  const auto received = server.requests();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].method, "POST");
  EXPECT_EQ(received[0].body, "");
}

TEST_F(HttpRequestServer, ReportsStatusAndBodyOfEachAnswer) {
  struct Case {
    const char* path;
    bool success;
    int code;
    const char* body;
  } const cases[] = {
      {"/ok", true, 200, "{\"code\":0}"},
      {"/missing", false, 404, "{\"code\":404,\"message\":\"no such endpoint\"}"},
      {"/moved", false, 302, ""},  // redirects are not followed
  };
  for (const auto& c : cases) {
    HttpRequest request(server.url(c.path), HttpUtils::Post);
    request.params = {{"page", "1"}};
    const Outcome outcome = performAndRecord(request);
    EXPECT_EQ(outcome.calls, 1) << c.path;
    EXPECT_EQ(outcome.success, c.success) << c.path;
    EXPECT_EQ(outcome.code, c.code) << c.path;
    EXPECT_EQ(outcome.body, c.body) << c.path;
  }
  // Three cases make three requests; following the redirect to /ok would add a fourth.
  EXPECT_EQ(server.requests().size(), 3u) << "the redirect target was not requested";
}

// A stalled answer ends the call at its time limit, never before: the
// default of 10 s, or the limit set for the calls that start afterwards.
TEST_F(HttpRequestServer, StalledAnswerEndsAtTheCallTimeLimit) {
  struct Case {
    int set;  // 0: the default
    int seconds;
  } const cases[] = {{0, 10}, {3, 3}};
  for (const Case& c : cases) {
    // Set before the request is made, because the limit applies to calls that start afterwards; 0
    // brings back the default of 10 s.
    HttpUtils::setGatewayCallTimeLimit(c.set);
    EXPECT_EQ(HttpUtils::gatewayCallTimeLimit(), c.seconds) << c.set;
    HttpRequest request(server.url("/stall"), HttpUtils::Post);
    const auto started = std::chrono::steady_clock::now();
    const Outcome outcome = performAndRecord(request);
    const auto elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(outcome.calls, 1) << c.set;
    EXPECT_FALSE(outcome.success) << c.set;
    EXPECT_EQ(outcome.code, CURLE_OPERATION_TIMEDOUT) << c.set;
    // Half a second of slack allows for timer differences: the 10 s limit must take at least 9.5 s
    // and the 3 s limit at least 2.5 s.
    EXPECT_GE(elapsed, std::chrono::seconds(c.seconds) - std::chrono::milliseconds(500)) << "not before the limit";
    EXPECT_LT(elapsed, std::chrono::seconds(60)) << "the limit, not the server's 90 s, must end the wait";
  }
}

TEST_F(HttpRequestServer, EmptyCallbackStillSendsTheRequest) {
  HttpRequest request(server.url("/ok"), HttpUtils::Post);
  // Calling an empty std::function throws, so perform has to test the callback before using it.
  request.perform(nullptr);
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_FALSE(request.callback);
}

TEST_F(HttpRequestServer, CallbackFieldIsEmptiedAfterTheCall) {
  HttpRequest request(server.url("/ok"), HttpUtils::Post);
  bool fieldSetDuringCall = false;
  // The field must still be set while the callback runs and be emptied only afterwards, so a
  // callback may look at its own request.
  request.perform([&](bool, int, const std::string&) { fieldSetDuringCall = static_cast<bool>(request.callback); });
  EXPECT_TRUE(fieldSetDuringCall);
  EXPECT_FALSE(request.callback);
}

TEST(HttpRequestThreads, ConcurrentFirstTransfersAllSucceed) {
  // The first transfers of the process, started together: libcurl's global
  // initialisation must happen once and before any of them. One server
  // worker: the clients are what runs concurrently here, and cpp-httplib's
  // own workers are uninstrumented code that ThreadSanitizer misreads. The
  // worker closes each connection after its answer, or one kept connection
  // would hold it while the other calls wait.
  LocalHttpServer server;
  server.server().new_task_queue = [] { return new httplib::ThreadPool(1); };
  server.server().set_keep_alive_max_count(1);
  server.server().Post("/ok", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("{}", "application/json");
  });
  server.start();
  constexpr int kThreads = 8;
  // Sized before the threads start, so each writes its own element without a lock and no growth
  // moves the elements.
  std::vector<Outcome> outcomes(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // The index is captured by value because the loop goes on changing it; the references stay
    // valid because all threads are joined below.
    threads.emplace_back([&, i] {
      HttpRequest request(server.url("/ok"), HttpUtils::Post);
      outcomes[i] = performAndRecord(request);
    });
  }
  for (auto& thread : threads) thread.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(outcomes[i].code, 200) << "thread " << i;
  }
  EXPECT_EQ(server.requests().size(), static_cast<std::size_t>(kThreads));
}

TEST(HttpRequestFailures, RefusedConnectionReportsTheLibcurlCode) {
  velvo_test::RefusingPort port;
  HttpRequest request(port.url("/ok"), HttpUtils::Post);
  const Outcome outcome = performAndRecord(request);
  EXPECT_EQ(outcome.calls, 1);
  EXPECT_FALSE(outcome.success);
  EXPECT_EQ(outcome.code, CURLE_COULDNT_CONNECT);
}

TEST(HttpRequestFailures, AddressOfAnotherSchemeThanTheWebIsRefusedUnread) {
  // A file that exists on Linux and would be read if file: were allowed.
  for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1:9/x"}) {
    HttpRequest request(url, HttpUtils::Post);
    request.params = {{"page", "1"}};
    const Outcome outcome = performAndRecord(request);
    EXPECT_EQ(outcome.calls, 1) << url;
    EXPECT_FALSE(outcome.success) << url;
    // The code shows the scheme itself was refused: an attempted ftp connection or file read would
    // have ended with another result.
    EXPECT_EQ(outcome.code, CURLE_UNSUPPORTED_PROTOCOL) << url;
    EXPECT_EQ(outcome.body, "") << url;
  }
}

TEST(HttpRequestFailures, SelfSignedCertificateIsRefused) {
  LocalHttpServer server(LocalHttpServer::Transport::Tls);
  server.server().Post("/ok", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("{}", "application/json");
  });
  server.start();
  HttpRequest request(server.url("/ok"), HttpUtils::Post);
  const Outcome outcome = performAndRecord(request);
  EXPECT_EQ(outcome.calls, 1);
  EXPECT_FALSE(outcome.success);
  EXPECT_EQ(outcome.code, CURLE_PEER_FAILED_VERIFICATION);
  // The handshake fails before any request is sent, so the server must have recorded nothing.
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
