/*
 * Runs FileRequest downloads against local servers and checks three places where the result shows:
 * the disk, the two callables and the server's log of requests. The fixture registers its routes,
 * then starts the server; a test points makeRequest at one route, calls perform and compares the
 * filled Reports through expectOutcome. The file routes serve bytes of the shared content(), so a
 * test can compare the finished download byte for byte. Failing writes need a process-wide file
 * size limit, so on POSIX this program runs itself again as a child that holds the limit.
 */
#include <curl/curl.h>
#include <gtest/gtest.h>
#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <velvomusic/api/ResultCodes.h>
#include <velvomusic/host/StringConvert.h>

#include "http/FileRequest.h"
#if !defined(_WIN32)
#include "support/ChildProcess.h"
#endif
#include "support/LocalHttpServer.h"
#include "support/RawHttpCapture.h"
#include "support/TempDir.h"

namespace {

using HttpUtils::FileRequest;
using velvo_test::LocalHttpServer;
using velvo_test::readFile;
using velvo_test::TempDir;
using velvo_test::writeFile;

// Negative and unlike the 0 that Reports starts with, so a completion that never ran, or an id
// that lost its sign, fails the id checks.
constexpr std::int64_t kId = -42;
// A whole number of pieces: 1048576 / 16384 = 64, each about 1.6 percent of the file. The /chunked
// route relies on this, because it writes full pieces without clamping the last one.
constexpr std::size_t kSize = 1024 * 1024;
constexpr std::size_t kPiece = 16 * 1024;

// The i / 251 term keeps the bytes from repeating every 256: byte 0 is 0, but byte 256 is (1792 +
// 1) & 0xFF = 1. The second 16 KiB piece starts with 65 where the first starts with 0, so a piece
// that is lost, doubled or swapped changes the comparison.
std::string makeContent(std::size_t size) {
  std::string content(size, '\0');
  for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return content;
}

// Built on the first call and kept until the program ends. Initialization of a local static is
// thread-safe, which matters because server threads and the test thread both call this, and route
// handlers keep no copy of their own.
const std::string& content() {
  static const std::string bytes = makeContent(kSize);
  return bytes;
}

// Paths in these tests are UTF-8 strings. Without u8path, Windows would read the bytes in its
// narrow code page and look for a different file.
bool exists(const std::string& path) { return std::filesystem::exists(std::filesystem::u8path(path)); }

// What a request reported through its two callables.
struct Reports {
  // In the order of the calls, so a test can check that they rise.
  std::vector<int> percents;
  // Counted rather than flagged, so a second completion fails as surely as a missing one. It also
  // matters for a failed move, whose expected success and code equal the defaults below.
  int completions = 0;
  std::int64_t id = 0;
  bool success = false;
  int code = 0;
  std::string path;
};

// Both callables hold `reports` by reference, so it has to outlive the request's last call. The
// tests declare Reports before the request and read it after perform returns; nothing here locks
// it.
std::shared_ptr<FileRequest> makeRequest(const std::string& url, const std::string& path, Reports& reports) {
  auto request = std::make_shared<FileRequest>(kId, url, path);
  request->onProgress = [&reports](std::int64_t id, int percent) {
    EXPECT_EQ(id, kId);
    reports.percents.push_back(percent);
  };
  // The `path` parameter hides the outer one, so what is recorded is the path the request
  // reported, not the one it was built with.
  request->onComplete = [&reports](std::int64_t id, bool success, int code, const std::string& path) {
    ++reports.completions;
    reports.id = id;
    reports.success = success;
    reports.code = code;
    reports.path = path;
  };
  return request;
}

class FileRequestServer : public ::testing::Test {
 protected:
  // Routes are registered before the server starts, so a request cannot arrive while the table is
  // still being filled.
  void SetUp() override {
    auto& http = server.server();
    http.Get("/file", [](const httplib::Request&, httplib::Response& response) {
      // A provider with a known size makes the server announce Content-Length, which gives the
      // client a total to work out percentages from. The server calls the provider again with the
      // next offset until the whole size is written.
      response.set_content_provider(kSize, "application/octet-stream",
                                    [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                      sink.write(content().data() + offset, std::min(length, kPiece));
                                      return true;
                                    });
    });
    // The same bytes in paced pieces, so progress is sampled mid-transfer.
    http.Get("/paced", [](const httplib::Request&, httplib::Response& response) {
      response.set_content_provider(kSize, "application/octet-stream",
                                    [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                      // 64 pieces at 2 ms or more each stretch the transfer to at
                                      // least 128 ms.
                                      std::this_thread::sleep_for(std::chrono::milliseconds(2));
                                      sink.write(content().data() + offset, std::min(length, kPiece));
                                      return true;
                                    });
    });
    // Shares its path with the GET route, so the method alone decides which handler answers.
    http.Post("/file", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(content(), "application/octet-stream");
    });
    // Chunked encoding carries no Content-Length, so the client learns the size only when the body
    // ends.
    http.Get("/chunked", [](const httplib::Request&, httplib::Response& response) {
      response.set_chunked_content_provider("application/octet-stream",
                                            [](std::size_t offset, httplib::DataSink& sink) {
                                              if (offset >= kSize) {
                                                sink.done();
                                              } else {
                                                sink.write(content().data() + offset, kPiece);
                                              }
                                              return true;
                                            });
    });
    // The first N bytes of the same content, N from the path.
    http.Get(R"(/sized/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
      // substr stops at the end of the content, so an N above kSize yields just kSize bytes.
      response.set_content(content().substr(0, std::stoul(request.matches[1])), "application/octet-stream");
    });
    http.Get("/missing", [](const httplib::Request&, httplib::Response& response) {
      response.status = 404;
      // The error comes with a body, so a test can tell whether such a body reaches the
      // destination or counts as progress.
      response.set_content("{\"code\":404}", "application/json");
    });
    http.Get("/old", [](const httplib::Request&, httplib::Response& response) { response.set_redirect("/file"); });
    // N redirects before the file.
    http.Get(R"(/hop/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
      const int left = std::stoi(request.matches[1]);
      // /hop/3 leads to /hop/2, /hop/1 and then /file: three redirects and four requests in all.
      response.set_redirect(left > 1 ? "/hop/" + std::to_string(left - 1) : std::string("/file"));
    });
    http.Get("/loop", [](const httplib::Request&, httplib::Response& response) { response.set_redirect("/loop"); });
    localFile = dir.slashed() + "local.mp3";
    writeFile(localFile, "a local file, not a download");
    std::string slashed = localFile;
    // A URL needs forward slashes, while a Windows path may have backslashes.
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    localFileUrl = "file://" + std::string(slashed.front() == '/' ? "" : "/") + slashed;
    http.Get("/to-file", [this](const httplib::Request&, httplib::Response& response) {
      response.set_redirect(localFileUrl);
    });
    http.Get("/cut", [](const httplib::Request&, httplib::Response& response) {
      response.set_content_provider(kSize, "application/octet-stream",
                                    [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                      // By then 65536 of the announced 1048576 bytes are sent,
                                      // about 6 percent, so the client sees a body that is too
                                      // short.
                                      if (offset >= 4 * kPiece) return false;  // drops the connection
                                      sink.write(content().data() + offset, kPiece);
                                      return true;
                                    });
    });
    // Four pieces of the announced size, then silence until the server goes.
    http.Get("/stalled", [this](const httplib::Request&, httplib::Response& response) {
      response.set_content_provider(kSize, "application/octet-stream",
                                    [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                      // The pieces sent first amount to about 6 percent, enough
                                      // for the client to report progress before the silence
                                      // begins.
                                      if (offset >= 4 * kPiece) {
                                        server.pause(std::chrono::seconds(60));
                                        return false;
                                      }
                                      sink.write(content().data() + offset, kPiece);
                                      return true;
                                    });
    });
    server.start();
  }

  // Checks what holds for success and failure alike: one completion, with the right id and path,
  // and no temporary file beside the destination. The destination's content differs by case and is
  // left to the test.
  void expectOutcome(const Reports& reports, bool success, int code, const std::string& path) {
    EXPECT_EQ(reports.completions, 1);
    EXPECT_EQ(reports.id, kId);
    EXPECT_EQ(reports.success, success);
    EXPECT_EQ(reports.code, code);
    EXPECT_EQ(reports.path, path);
    EXPECT_FALSE(exists(path + ".tempfile")) << "temporary file left behind";
  }

  LocalHttpServer server;
  TempDir dir;
  std::string localFile;     // a file of this machine
  std::string localFileUrl;  // its file: address
};

// Uses the paced route so that several percentages are seen on the way. Each must exceed the one
// before, which rules out repeats as well as steps back.
TEST_F(FileRequestServer, ProgressRisesWithoutRepeatsAndEndsAt100) {
  const std::string path = dir.slashed() + "7.mp3";
  Reports reports;
  auto request = makeRequest(server.url("/paced"), path, reports);
  request->perform();

  expectOutcome(reports, true, 0, path);
  EXPECT_TRUE(request->success);
  EXPECT_EQ(request->code, 0) << "success reports 0, not 200";
  EXPECT_EQ(readFile(path), content());
  ASSERT_FALSE(reports.percents.empty());
  // A report of 0 percent would carry no news, so the first one must already be above it.
  EXPECT_GT(reports.percents.front(), 0);
  EXPECT_EQ(reports.percents.back(), 100);
  for (std::size_t i = 1; i < reports.percents.size(); ++i) {
    EXPECT_GT(reports.percents[i], reports.percents[i - 1]) << "report " << i;
  }
  EXPECT_GT(reports.percents.size(), 2u) << "expected reports during the transfer";
  EXPECT_EQ(request->lastPercent, 100);

  const auto received = server.requests();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].header("Connection"), "close");
  EXPECT_FALSE(received[0].hasHeader("Cookie"));
}

// Without a total no percentage can be worked out during the transfer, so the single 100 has to
// come from the successful end.
TEST_F(FileRequestServer, UnannouncedSizeGivesOneReportOf100AfterSuccess) {
  const std::string path = dir.slashed() + "7.mp3";
  Reports reports;
  makeRequest(server.url("/chunked"), path, reports)->perform();
  expectOutcome(reports, true, 0, path);
  EXPECT_EQ(reports.percents, std::vector<int>{100});
  EXPECT_EQ(readFile(path), content());
}

TEST_F(FileRequestServer, DownloadReplacesExistingFile) {
  const std::string path = dir.slashed() + "7.mp3";
  writeFile(path, "previous track");
  Reports reports;
  makeRequest(server.url("/file"), path, reports)->perform();
  expectOutcome(reports, true, 0, path);
  EXPECT_EQ(readFile(path), content());
}

// Raising the stop flag from another thread ends a transfer whose server
// has fallen silent (long before the 12 s stall limit would, with its own
// code): the temporary file goes, the destination keeps its content.
TEST_F(FileRequestServer, RaisedStopEndsATransferFromASilentServer) {
  const std::string path = dir.slashed() + "7.mp3";
  writeFile(path, "previous track");
  Reports reports;
  // The request keeps a pointer to this flag, so it is declared before the request and outlives
  // it.
  std::atomic<bool> stop{false};
  std::atomic<bool> progressed{false};
  // Lets the raiser leave its wait when perform returns without any progress. Without it, join
  // would hang on a download that failed early.
  std::atomic<bool> performed{false};
  auto request = makeRequest(server.url("/stalled"), path, reports);
  request->stopRequested = &stop;
  // Replaces the callable from makeRequest, so reports.percents stays empty here; the completion
  // still fills the rest of `reports`.
  request->onProgress = [&progressed](std::int64_t, int) { progressed = true; };
  std::thread raiser([&] {
    while (!progressed && !performed) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // silent by now
    stop = true;
  });
  request->perform();
  // Must be set before join, since the raiser may still be waiting for one of the two flags.
  performed = true;
  raiser.join();
  expectOutcome(reports, false, CURLE_ABORTED_BY_CALLBACK, path);
  EXPECT_EQ(readFile(path), "previous track");
}

TEST_F(FileRequestServer, RedirectIsFollowed) {
  const std::string path = dir.slashed() + "7.mp3";
  Reports reports;
  makeRequest(server.url("/old"), path, reports)->perform();
  expectOutcome(reports, true, 0, path);
  EXPECT_EQ(reports.percents.back(), 100);
  EXPECT_EQ(readFile(path), content());
  // One request for /old and one for /file.
  EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(FileRequestServer, OnlyWebAddressesAndFiveRedirectsAreFollowed) {
  struct Case {
    const char* name;
    std::string url;
    std::set<int> codes;  // empty: the download succeeds
    // What the server should see, counting the first request. With five redirects allowed, /hop/6
    // makes 1 + 5 = 6 requests and fails on the sixth redirect, while /hop/5 makes the same 6 and
    // the last one gets the file.
    std::size_t requests;
  } const cases[] = {
      {"a file: address", localFileUrl, {CURLE_UNSUPPORTED_PROTOCOL}, 0},
      // A libcurl built without file: (the Windows one) cannot even parse
      // the address it is sent to.
      {"a redirect to a file: address",
       server.url("/to-file"),
       {CURLE_UNSUPPORTED_PROTOCOL, CURLE_URL_MALFORMAT},
       1},
      {"a redirect loop", server.url("/loop"), {CURLE_TOO_MANY_REDIRECTS}, 6},
      {"six redirects", server.url("/hop/6"), {CURLE_TOO_MANY_REDIRECTS}, 6},
      {"five redirects", server.url("/hop/5"), {}, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.slashed() + "7.mp3";
    // Each case starts without a destination, so the check that none exists afterwards speaks for
    // that case alone.
    std::filesystem::remove(std::filesystem::u8path(path));
    // The server's log runs on through the cases, so each one counts only what it added.
    const std::size_t before = server.requests().size();
    Reports reports;
    makeRequest(c.url, path, reports)->perform();
    const bool succeeds = c.codes.empty();
    // For a failing case the reported code is compared with itself here; the real check is the
    // lookup in the case's set below, because more than one code can be right.
    expectOutcome(reports, succeeds, succeeds ? 0 : reports.code, path);
    EXPECT_EQ(server.requests().size() - before, c.requests);
    if (succeeds) {
      EXPECT_EQ(readFile(path), content());
    } else {
      EXPECT_EQ(c.codes.count(reports.code), 1u) << "code " << reports.code;
      EXPECT_FALSE(exists(path)) << "no cache file";
      EXPECT_TRUE(reports.percents.empty());
    }
  }
  // Neither case that names the local file may have altered it.
  EXPECT_EQ(readFile(localFile), "a local file, not a download");
}

TEST_F(FileRequestServer, FailedTransfersLeaveDestinationUntouched) {
  struct Case {
    const char* path;
    int code;
  } const cases[] = {
      {"/missing", 404},  // its error body is no progress of the file
      {"/cut", CURLE_PARTIAL_FILE},
  };
  for (const auto& c : cases) {
    const std::string path = dir.slashed() + "7.mp3";
    // Written anew for each case, so damage done by one cannot pass to the next.
    writeFile(path, "previous track");
    Reports reports;
    auto request = makeRequest(server.url(c.path), path, reports);
    request->perform();
    SCOPED_TRACE(c.path);
    expectOutcome(reports, false, c.code, path);
    EXPECT_FALSE(request->success);
    EXPECT_EQ(readFile(path), "previous track");
    // The cut transfer may report its first few percent, but 100 is reserved for a finished
    // download.
    for (int percent : reports.percents) EXPECT_LT(percent, 100);
  }
}

// The temporary file sits beside the destination, so a missing folder already prevents its
// creation. The empty request log shows that this is found out before the network is used.
TEST_F(FileRequestServer, MissingFolderFailsBeforeAnyRequest) {
  const std::string path = dir.slashed() + "absent/7.mp3";
  Reports reports;
  auto request = makeRequest(server.url("/file"), path, reports);
  request->perform();
  expectOutcome(reports, false, velvomusic::codes::kTemporaryFileFailed, path);
  EXPECT_TRUE(reports.percents.empty());
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(FileRequestServer, FailedMoveReportsZeroAndRemovesTemporaryFile) {
  // A non-empty folder where the file should go: rename cannot replace it.
  const std::string path = dir.slashed() + "7.mp3";
  std::filesystem::create_directory(path);
  writeFile(path + "/keep", "kept");
  Reports reports;
  auto request = makeRequest(server.url("/file"), path, reports);
  request->perform();
  // The transfer itself went well, so there is no curl or HTTP code to give. Code 0 therefore does
  // not mean success by itself; callers have to look at the success flag.
  expectOutcome(reports, false, 0, path);
  EXPECT_EQ(readFile(path + "/keep"), "kept");
  EXPECT_EQ(request->code, 0);
}

// Leaves onProgress and onComplete unset, so calling either without a check would throw
// std::bad_function_call. The outcome is read from the request's own fields instead.
TEST_F(FileRequestServer, EmptyCallablesStillDownload) {
  const std::string path = dir.slashed() + "7.mp3";
  FileRequest request(kId, server.url("/file"), path);
  request.perform();
  EXPECT_TRUE(request.success);
  EXPECT_EQ(request.code, 0);
  // Stays 0 even after a full download: with no progress callable there is no report to remember.
  EXPECT_EQ(request.lastPercent, 0);
  EXPECT_EQ(readFile(path), content());
  EXPECT_FALSE(exists(path + ".tempfile"));
}

TEST_F(FileRequestServer, NonAsciiDestinationPath) {
  // The UTF-8 bytes are spelled out, so the path does not depend on the encoding the compiler
  // assumes for the source.
  const std::string folder = dir.slashed() + "\xE9\x9F\xB3\xE4\xB9\x90";  // 音乐
  std::filesystem::create_directory(std::filesystem::u8path(folder));
  const std::string path = folder + "/\xE6\xAD\x8C 1.mp3";                   // 歌 1.mp3
  Reports reports;
  makeRequest(server.url("/file"), path, reports)->perform();
  expectOutcome(reports, true, 0, path);
  EXPECT_EQ(readFile(std::filesystem::u8path(path)), content());
}

TEST_F(FileRequestServer, PostBodyAndCookiesAreSent) {
  const std::string path = dir.slashed() + "7.mp3";
  Reports reports;
  auto request = makeRequest(server.url("/file"), path, reports);
  // Setting a body is what turns the request into a POST; the other tests leave it empty and reach
  // the GET routes.
  request->body = "track=7";
  request->cookies = {{"session", "s1"}, {"lang", "zh"}};
  request->perform();
  expectOutcome(reports, true, 0, path);
  const auto received = server.requests();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].method, "POST");
  EXPECT_EQ(received[0].body, "track=7");
  // The names come out sorted, not in the order given above, and every pair ends with a semicolon,
  // the last one included.
  EXPECT_EQ(received[0].header("Cookie"), "lang=zh;session=s1;");
}

#if !defined(_WIN32)
// The child side of downloadWithWritesFailingFrom: run as this program
// again (a fork of a process whose server threads hold locks could hang),
// it downloads the URL of its environment to the path there with its files
// held to the limit there (SIGXFSZ ignored, so writes fail instead), and
// prints "code <the code it reported>".
constexpr const char* kChildUrl = "VELVO_TEST_WRITE_FAILURE_URL";
constexpr const char* kChildPath = "VELVO_TEST_WRITE_FAILURE_PATH";
constexpr const char* kChildLimit = "VELVO_TEST_WRITE_FAILURE_LIMIT";

// Does its work only when the parent has set all three variables; in an ordinary run of the suite
// it skips itself. The limit applies to the whole process and lasts until it exits, which is why
// this cannot run inside the parent.
TEST(FileRequestChild, DownloadWithWritesFailing) {
  const char* url = std::getenv(kChildUrl);
  const char* path = std::getenv(kChildPath);
  const char* limitText = std::getenv(kChildLimit);
  if (url == nullptr || path == nullptr || limitText == nullptr) {
    GTEST_SKIP() << "run by FileRequestServer.WriteErrorStopsTheTransferAndCleansUp only";
  }
  ::signal(SIGXFSZ, SIG_IGN);
  const auto limit = static_cast<rlim_t>(std::stoull(limitText));
  // Soft and hard limit are the same, and the limit counts the size of each file, not the total
  // written.
  const rlimit fileSize{limit, limit};
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &fileSize), 0);
  // Remains if the completion never runs. Like the -2000 for an unexpected success, it cannot be
  // mistaken for a curl or HTTP code, so the parent's comparison shows what went wrong.
  int code = -1000;
  FileRequest request(kId, url, path);
  request.onComplete = [&code](std::int64_t, bool success, int reported, const std::string&) {
    code = success ? -2000 : reported;
  };
  request.perform();
  std::printf("code %d\n", code);
  std::fflush(stdout);
}

// Downloads `url` to `path` in a child process whose files may not grow
// beyond `limit` bytes, and returns the code it reported, or a negative
// value when the child went wrong.
int downloadWithWritesFailingFrom(const std::string& url, const std::string& path, rlim_t limit) {
  // The filter runs the one child test, and the three variables carry its input. The server stays
  // in the parent, which must keep it running until the child has finished.
  velvo_test::ChildProcess child(
      "/proc/self/exe", {"--gtest_filter=FileRequestChild.DownloadWithWritesFailing"},
      {{kChildUrl, url}, {kChildPath, path}, {kChildLimit, std::to_string(limit)}});
  // A failed assertion in the child makes its exit code non-zero, for instance when the limit
  // could not be set.
  if (child.finish() != 0) return -3004;
  const std::string& out = child.output();
  // The test framework prints its own lines around the result, so the marker is searched for
  // rather than expected at the start.
  const auto at = out.find("code ");
  if (at == std::string::npos) return -3003;
  // Skips the five characters of the marker; stoi then stops at the line's end, so "code 23" gives
  // 23.
  return std::stoi(out.substr(at + 5));
}
#endif

#if defined(_WIN32)
// Whatever stands at the temporary path is never opened and written into:
// a named pipe there, which a download opening an existing file would
// write to, makes the download fail before anything is fetched. (Windows
// has no limit on the size of a process's files and Wine enforces no
// byte-range locks, so a failing write has no other stand-in here; the
// POSIX build covers the write error.)
TEST(FileRequestTemporaryPath, AnythingAtItIsNeverWrittenInto) {
  // The process id keeps two runs at the same time from claiming one pipe name. Only the name with
  // ".tempfile" added exists as a pipe.
  const std::string path = "\\\\.\\pipe\\velvo-test-" + std::to_string(GetCurrentProcessId()) + "-7.mp3";
  const std::wstring pipeName = util::stringToWString(path + ".tempfile");
  // Inbound means this end reads and a client may open the other end for writing, so an open that
  // accepts whatever exists would succeed here.
  HANDLE reader = CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0,
                                   0, 0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  LocalHttpServer server;
  server.server().Get("/file", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(content(), "application/octet-stream");
  });
  server.start();
  Reports reports;
  makeRequest(server.url("/file"), path, reports)->perform();
  EXPECT_EQ(reports.completions, 1);
  EXPECT_FALSE(reports.success);
  EXPECT_EQ(reports.code, velvomusic::codes::kTemporaryFileFailed);
  EXPECT_EQ(reports.path, path);
  EXPECT_TRUE(reports.percents.empty());
  EXPECT_TRUE(server.requests().empty()) << "nothing fetched";
  // Closed only after the checks: the pipe's name disappears with its last handle, and it has to
  // exist while the request runs.
  CloseHandle(reader);
}
#else
TEST_F(FileRequestServer, WriteErrorStopsTheTransferAndCleansUp) {
  // 65536 bytes. /file sends sixteen times that and hits the limit on the way; the /sized route
  // sends 65537, so only the last byte is too much.
  constexpr std::uint32_t kLimit = 4 * kPiece;
  struct Case {
    const char* what;
    std::string path;
  } const cases[] = {
      {"mid-transfer", "/file"},
      // The last byte may sit in the stream's buffer until the file is
      // closed: a failed close is a failed download too.
      {"one byte over", "/sized/" + std::to_string(kLimit + 1)},
  };
  for (const auto& c : cases) {
    const std::string path = dir.slashed() + "7.mp3";
    // Written by the parent, which has no limit of its own, before the child starts on the same
    // path.
    writeFile(path, "previous track");
    EXPECT_EQ(downloadWithWritesFailingFrom(server.url(c.path), path, kLimit), CURLE_WRITE_ERROR) << c.what;
    // Compared inside EXPECT_TRUE, so a mismatch prints the case's name and not the bytes of a
    // large file.
    EXPECT_TRUE(readFile(path) == "previous track") << c.what << ": destination changed";
    EXPECT_FALSE(exists(path + ".tempfile")) << c.what;
  }
}

#endif

// Two failures that come before any HTTP exchange: nobody listens on the port, or the server's
// certificate does not verify. Both have to report curl's own code and leave no file behind.
TEST(FileRequestFailures, RefusedConnectionAndUntrustedCertificate) {
  velvo_test::RefusingPort port;
  LocalHttpServer tls(LocalHttpServer::Transport::Tls);
  tls.server().Get("/file", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("data", "application/octet-stream");
  });
  tls.start();
  struct Case {
    std::string url;
    int code;
  } const cases[] = {
      {port.url("/file"), CURLE_COULDNT_CONNECT},
      {tls.url("/file"), CURLE_PEER_FAILED_VERIFICATION},
  };
  for (const auto& c : cases) {
    // A fresh folder for each case, so the checks for leftover files start from an empty place.
    TempDir dir;
    const std::string path = dir.slashed() + "7.mp3";
    Reports reports;
    makeRequest(c.url, path, reports)->perform();
    SCOPED_TRACE(c.url);
    EXPECT_EQ(reports.completions, 1);
    EXPECT_FALSE(reports.success);
    EXPECT_EQ(reports.code, c.code);
    EXPECT_FALSE(exists(path));
    EXPECT_FALSE(exists(path + ".tempfile"));
  }
  // The client gives up during the TLS handshake, before it would send the request line, so the
  // server has nothing to log.
  EXPECT_TRUE(tls.requests().empty());
}

}  // namespace
