// The options each transfer sets on its libcurl handle, where waiting for
// the limit itself would take seconds or minutes. This program puts its own
// curl_easy_setopt in front of libcurl's: every call is recorded, then
// handed on unchanged, so the transfers run for real.
#include <curl/curl.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdarg>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "http/FileRequest.h"
#include "http/GatewayCallTimeLimit.h"
#include "http/HttpRequest.h"
#include "support/FaultyHttpPeer.h"
#include "support/LocalHttpServer.h"
#include "support/TempDir.h"

// curl.h may define curl_easy_setopt as a type-checking macro.
#undef curl_easy_setopt

namespace {

// One call as the transfer made it, kept whether or not libcurl accepted the value. For curl_off_t
// options and for pointers not known to be text, the record shows only that the option was set.
struct SetOption {
  CURL* handle;
  CURLoption option;
  long number;       // for long options; 0 otherwise
  std::string text;  // for the text options below; empty otherwise
};

// Options whose pointer is text, recorded as such.
bool isTextOption(CURLoption option) {
  // Other pointer options may carry a list, a callback or binary data, which must not be read as a
  // C string. A test that checks a further text option has to add it here, or its recorded text
  // stays empty.
  return option == CURLOPT_PROTOCOLS_STR || option == CURLOPT_REDIR_PROTOCOLS_STR || option == CURLOPT_RANGE;
}

// Function-local statics exist from their first use, so recording works whatever order static
// objects are set up in. This mutex guards record() against setopt calls made on different
// threads.
std::mutex& recordGuard() {
  static std::mutex guard;
  return guard;
}

std::vector<SetOption>& record() {
  static std::vector<SetOption> calls;
  return calls;
}

using RealSetopt = CURLcode (*)(CURL*, CURLoption, ...);

// RTLD_NEXT searches the libraries after this program for the symbol. Calling curl_easy_setopt by
// name would reach the definition below again and recurse without end. The pointer is null when no
// later library defines it, and the fixture checks for that.
RealSetopt realSetopt() {
  static const auto real = reinterpret_cast<RealSetopt>(dlsym(RTLD_NEXT, "curl_easy_setopt"));
  return real;
}

}  // namespace

// C linkage and the identical name let the dynamic linker bind the transfers' calls to this
// definition ahead of libcurl's.
extern "C" CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
  std::va_list arguments;
  va_start(arguments, option);
  CURLcode result;
  long number = 0;
  std::string text;
  // A variadic argument must be read as the type it was passed with, and libcurl encodes that type
  // in the option's number. Long options lie below CURLOPTTYPE_OBJECTPOINT, curl_off_t ones from
  // CURLOPTTYPE_OFF_T up to CURLOPTTYPE_BLOB. CURLOPT_TIMEOUT, for example, has number 13 and is
  // read as a long.
  if (option < CURLOPTTYPE_OBJECTPOINT) {
    number = va_arg(arguments, long);
    result = realSetopt()(handle, option, number);
  } else if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB) {
    // curl_off_t has 64 bits even where long has 32, so it needs a branch of its own.
    result = realSetopt()(handle, option, va_arg(arguments, curl_off_t));
  } else {
    // Data, text, list and function pointers all travel as one pointer.
    void* pointer = va_arg(arguments, void*);
    // The text is copied at once, because the caller may free its string after the call. Null is a
    // valid value that clears an option, but a std::string cannot be made from it.
    if (isTextOption(option) && pointer != nullptr) text = static_cast<const char*>(pointer);
    result = realSetopt()(handle, option, pointer);
  }
  va_end(arguments);
  // Locked after libcurl has answered, so the real call does not run under the mutex.
  std::lock_guard<std::mutex> lock(recordGuard());
  record().push_back({handle, option, number, text});
  return result;
}

namespace {

using velvo_test::LocalHttpServer;

// The long options recorded since the last call, by option, with how often
// each was set.
struct Recorded {
  std::map<CURLoption, long> values;
  std::map<CURLoption, std::string> texts;
  std::map<CURLoption, int> counts;
};

Recorded takeRecord() {
  std::lock_guard<std::mutex> lock(recordGuard());
  Recorded recorded;
  // The calls are gone through in order, so values and texts end with the last setting while
  // counts adds up all of them. A non-text option still gets an empty entry in texts, and a
  // non-long one a 0 in values.
  for (const SetOption& call : record()) {
    recorded.values[call.option] = call.number;
    recorded.texts[call.option] = call.text;
    ++recorded.counts[call.option];
  }
  // Emptied under the same lock as the copying, so a call made meanwhile lands in the next record
  // and is neither lost nor counted twice.
  record().clear();
  return recorded;
}

struct Expected {
  const char* name;
  CURLoption option;
  long value;
};

void expectOptions(const Recorded& recorded, const std::vector<Expected>& expected, const char* transfer) {
  for (const Expected& e : expected) {
    const auto count = recorded.counts.find(e.option);
    // A fatal assertion leaves this function, not the calling test. It is needed here because the
    // next line would otherwise dereference the end iterator.
    ASSERT_NE(count, recorded.counts.end()) << transfer << ": " << e.name << " never set";
    EXPECT_EQ(count->second, 1) << transfer << ": " << e.name << " set more than once";
    EXPECT_EQ(recorded.values.at(e.option), e.value) << transfer << ": " << e.name;
  }
}

class TransferOptions : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, where the first setopt would call
    // through a null pointer.
    ASSERT_NE(realSetopt(), nullptr);
    server.server().Post("/answer", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("{}", "application/json");
    });
    server.server().Get("/track", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("track bytes", "audio/mpeg");
    });
    server.start();
    // The record is shared by the whole process, so whatever came before the test's own transfers
    // is thrown away here.
    takeRecord();
  }

  LocalHttpServer server;
  velvo_test::TempDir dir;
};

// Each gateway call sets every option: the second runs on the handle the
// first gave back to the pool, reset to libcurl's defaults.
TEST_F(TransferOptions, JsonRequestLimitsConnectToFiveAndTheWholeToTenSeconds) {
  HttpUtils::setGatewayCallTimeLimit(0);  // the default, which the test's server raised
  for (const char* call : {"first call", "call on the kept handle"}) {
    HttpUtils::HttpRequest request(server.url("/answer"), HttpUtils::Post);
    int code = 0;
    request.perform([&code](bool, int answered, const std::string&) { code = answered; });
    ASSERT_EQ(code, 200) << call << ": the recorded options made a working transfer";
    const Recorded recorded = takeRecord();
    expectOptions(recorded,
                  {{"CURLOPT_CONNECTTIMEOUT", CURLOPT_CONNECTTIMEOUT, 5},
                   {"CURLOPT_TIMEOUT", CURLOPT_TIMEOUT, 10},
                   {"CURLOPT_POST", CURLOPT_POST, 1},
                   {"CURLOPT_NOPROGRESS", CURLOPT_NOPROGRESS, 1},
                   {"CURLOPT_SSL_VERIFYPEER", CURLOPT_SSL_VERIFYPEER, 1},
                   {"CURLOPT_SSL_VERIFYHOST", CURLOPT_SSL_VERIFYHOST, 2}},
                  call);
    static const CURLoption kNeverSet[] = {CURLOPT_FOLLOWLOCATION, CURLOPT_TIMEOUT_MS, CURLOPT_CONNECTTIMEOUT_MS,
                                           CURLOPT_LOW_SPEED_LIMIT, CURLOPT_LOW_SPEED_TIME, CURLOPT_USERAGENT,
                                           CURLOPT_CUSTOMREQUEST};
    for (const CURLoption option : kNeverSet) {
      EXPECT_EQ(recorded.counts.count(option), 0u) << call << ": option " << option << " is left to libcurl";
    }
    // Plain HTTP and HTTPS alone, for the address and for redirects.
    for (const CURLoption option : {CURLOPT_PROTOCOLS_STR, CURLOPT_REDIR_PROTOCOLS_STR}) {
      EXPECT_EQ(recorded.counts.count(option) ? recorded.counts.at(option) : 0, 1) << call << ": option " << option;
      EXPECT_EQ(recorded.texts.count(option) ? recorded.texts.at(option) : "", "http,https")
          << call << ": option " << option;
    }
  }
}

TEST_F(TransferOptions, DownloadLimitsAndItsStallRule) {
  HttpUtils::FileRequest request(1, server.url("/track"), (dir.path() / "1.mp3").string());
  request.perform();
  ASSERT_TRUE(request.success);
  // The two LOW_SPEED options work as a pair: a transfer that stays below 1 byte per second for 12
  // seconds is ended, well before the 100 seconds allowed for the whole. Setting an option twice
  // fails too, even with the same value.
  expectOptions(takeRecord(),
                {{"CURLOPT_CONNECTTIMEOUT", CURLOPT_CONNECTTIMEOUT, 5},
                 {"CURLOPT_TIMEOUT", CURLOPT_TIMEOUT, 100},
                 {"CURLOPT_LOW_SPEED_LIMIT", CURLOPT_LOW_SPEED_LIMIT, 1},
                 {"CURLOPT_LOW_SPEED_TIME", CURLOPT_LOW_SPEED_TIME, 12},
                 {"CURLOPT_FOLLOWLOCATION", CURLOPT_FOLLOWLOCATION, 1},
                 {"CURLOPT_MAXREDIRS", CURLOPT_MAXREDIRS, 5},
                 {"CURLOPT_NOSIGNAL", CURLOPT_NOSIGNAL, 1},
                 {"CURLOPT_FORBID_REUSE", CURLOPT_FORBID_REUSE, 1},
                 {"CURLOPT_TCP_KEEPALIVE", CURLOPT_TCP_KEEPALIVE, 1},
                 {"CURLOPT_TCP_KEEPIDLE", CURLOPT_TCP_KEEPIDLE, 120},
                 {"CURLOPT_TCP_KEEPINTVL", CURLOPT_TCP_KEEPINTVL, 60},
                 {"CURLOPT_IGNORE_CONTENT_LENGTH", CURLOPT_IGNORE_CONTENT_LENGTH, 0},
                 {"CURLOPT_NOPROGRESS", CURLOPT_NOPROGRESS, 0},
                 {"CURLOPT_SSL_VERIFYPEER", CURLOPT_SSL_VERIFYPEER, 1},
                 {"CURLOPT_SSL_VERIFYHOST", CURLOPT_SSL_VERIFYHOST, 2}},
                "download");
}

TEST_F(TransferOptions, DownloadFetchesOnlyWebAddresses) {
  HttpUtils::FileRequest request(1, server.url("/track"), (dir.path() / "1.mp3").string());
  request.perform();
  ASSERT_TRUE(request.success);
  const Recorded recorded = takeRecord();
  for (const CURLoption option : {CURLOPT_PROTOCOLS_STR, CURLOPT_REDIR_PROTOCOLS_STR}) {
    ASSERT_EQ(recorded.counts.count(option), 1u) << "option " << option;
    EXPECT_EQ(recorded.texts.at(option), "http,https") << "option " << option;
  }
  EXPECT_EQ(recorded.counts.count(CURLOPT_RANGE), 0u) << "the first request asks for the whole file";
}

TEST_F(TransferOptions, ContinuedDownloadKeepsItsOneTimeLimit) {
  const std::string content(256 * 1024, 'x');
  // The first reply is a 200 that breaks off in its body. It names byte ranges and a strong tag,
  // without which the download could not ask for the rest. A request with a Range header gets the
  // remainder in full.
  velvo_test::FaultyHttpPeer peer([&content](const velvo_test::PeerRequest& request) {
    velvo_test::PeerReply reply{velvo_test::PeerFault::CloseInBody, 200, content};
    reply.headers = {"Accept-Ranges: bytes", "ETag: \"t\""};
    const std::string range = request.header("Range");
    if (!range.empty()) {
      // Skips the six characters of "bytes="; for "bytes=131072-" stoul then reads 131072 and
      // stops at the dash.
      const std::size_t from = std::stoul(range.substr(6));
      reply = {velvo_test::PeerFault::None, 206, content.substr(from)};
      // The last position is inclusive: with 262144 bytes and from at 131072, the header says
      // bytes 131072-262143/262144.
      reply.headers = {"ETag: \"t\"", "Content-Range: bytes " + std::to_string(from) + "-" +
                                             std::to_string(content.size() - 1) + "/" +
                                             std::to_string(content.size())};
    }
    return reply;
  });
  HttpUtils::FileRequest request(1, peer.url("/track"), (dir.path() / "1.mp3").string());
  request.perform();
  ASSERT_TRUE(request.success);
  ASSERT_EQ(peer.requests().size(), 2u);
  const Recorded recorded = takeRecord();
  // The first request has the whole limit; the second only what is left.
  EXPECT_EQ(recorded.counts.at(CURLOPT_TIMEOUT), 1);
  EXPECT_EQ(recorded.values.at(CURLOPT_TIMEOUT), 100);
  // Options stay on a libcurl handle between transfers, and of the two timeout options the one set
  // last applies. The remainder is given in milliseconds and must lie above 0, since 0 would mean
  // no limit, and below the full 100000.
  ASSERT_EQ(recorded.counts.count(CURLOPT_TIMEOUT_MS), 1u);
  EXPECT_GT(recorded.values.at(CURLOPT_TIMEOUT_MS), 0);
  EXPECT_LT(recorded.values.at(CURLOPT_TIMEOUT_MS), 100000);
  // The peer closes after half of the body, so the open-ended range starts at 131072.
  EXPECT_EQ(recorded.texts.at(CURLOPT_RANGE), std::to_string(content.size() / 2) + "-");
  EXPECT_EQ(recorded.values.at(CURLOPT_MAXREDIRS), 5) << "no redirect was followed yet";
  EXPECT_EQ(recorded.counts.at(CURLOPT_FORBID_REUSE), 1) << "still set: each connection closes";
}

TEST_F(TransferOptions, DownloadTakesItsOwnLimitsWhenAboveZero) {
  struct Case {
    int connectTimeout;
    int timeout;
    long connectSet;
    long timeoutSet;
  } const cases[] = {{7, 30, 7, 30}, {0, 0, 5, 100}, {-1, -5, 5, 100}};
  // Zero and negative limits fall back to 5 and 100 seconds. Handing the 0 on would be different,
  // as libcurl takes a CURLOPT_TIMEOUT of 0 to mean no limit.
  for (const auto& c : cases) {
    HttpUtils::FileRequest request(2, server.url("/track"), (dir.path() / "2.mp3").string());
    request.connectTimeout = c.connectTimeout;
    request.timeout = c.timeout;
    request.perform();
    ASSERT_TRUE(request.success);
    // Taken for each row, because a row that set nothing could otherwise pass on the value left by
    // the row before it.
    const Recorded recorded = takeRecord();
    EXPECT_EQ(recorded.values.at(CURLOPT_CONNECTTIMEOUT), c.connectSet) << c.connectTimeout;
    EXPECT_EQ(recorded.values.at(CURLOPT_TIMEOUT), c.timeoutSet) << c.timeout;
  }
}

}  // namespace
