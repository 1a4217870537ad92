// The library unloaded by its host: load, use, Destroy, waitUntilIdle and
// dlclose, fifty times in one process, which stays alive with no thread
// but its own afterwards; and a process that exits with calls in flight.
// Each runs velvo_unload_host as a child against a local gateway here.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "support/ChildProcess.h"
#include "support/GatewayTestSettings.h"
#include "support/MusicGatewayFixture.h"
#include "support/TempDir.h"

namespace {

using namespace std::chrono_literals;

const char kSearchPath[] = "/music/api/resMusic/searchMusic";
const char kDownloadPath[] = "/music/api/resMusic/download";

struct UnloadCase {
  const char* mode;
  std::chrono::milliseconds delay;  // of every answer and file
  int cycles;
};

const UnloadCase kCases[] = {
    {"settled", 0ms, 50},   // every call answered before Destroy
    {"inflight", 150ms, 50},  // Destroy and the wait while every call is on its way
};

class LibraryUnload : public ::testing::TestWithParam<UnloadCase> {
 protected:
  void serve(std::chrono::milliseconds delay) {
    gateway.setAnswer(kSearchPath, {200, R"({"code":200,"data":{"total":1,"musics":[{"id":1}]}})", delay});
    gateway.setAnswer(kDownloadPath,
                      {200, R"({"code":200,"data":{"downloadUrl":")" + gateway.fileUrl("t.bin") + R"("}})",
                       delay});
    gateway.addFile("t.bin", std::string(64 * 1024, 't'), delay);
  }

  std::map<std::string, std::string> environment() const {
    return {{"VELVO_GATEWAY_URL", gateway.baseUrl()},
            {"VELVO_ACCESS_KEY_ID", velvo_test::kTestAccessKeyId},
            {"VELVO_SECRET_ACCESS_KEY", velvo_test::kTestSecretAccessKey},
            {"VELVO_GATEWAY_SERVICE", velvo_test::kTestServiceName},
            {"VELVO_GATEWAY_REGION", velvo_test::kTestRegion},
            {"VELVO_GATEWAY_CONFIG", ""},
            // Libraries unloaded leave what they never free (libcurl's and
            // OpenSSL's process-wide state) unreachable: not leaks of ours.
            {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=0"}};
  }

  velvo_test::MusicGatewayFixture gateway;
  velvo_test::TempDir work;
};

// How long the host stays alive after its last dlclose before it counts its
// threads: 2 s here; a measurement run sets VELVO_UNLOAD_QUIET_MS=60000 for
// the minute a host would wait (the pool's idle limit and more).
std::string quietMilliseconds() {
  const char* given = std::getenv("VELVO_UNLOAD_QUIET_MS");
  return given != nullptr && *given != '\0' ? given : "2000";
}

TEST_P(LibraryUnload, CyclesOfLoadUseWaitUnloadLeaveOnlyTheHostsThread) {
  const UnloadCase& c = GetParam();
  serve(c.delay);
  velvo_test::ChildProcess host(VELVO_UNLOAD_HOST,
                                {VELVO_LIBRARY_FILE, work.text(), c.mode, std::to_string(c.cycles),
                                 quietMilliseconds()},
                                environment());
  const int exitCode = host.finish();
  const int calls = c.cycles * 6;
  char expected[128];
  std::snprintf(expected, sizeof expected, "cycles %d answered %d succeeded %d threads left 0", c.cycles,
                calls, calls);
  EXPECT_EQ(exitCode, 0) << c.mode << ": " << host.output() << host.errors();
  EXPECT_NE(host.output().find(expected), std::string::npos)
      << c.mode << ": " << host.output() << host.errors();
}

INSTANTIATE_TEST_SUITE_P(Modes, LibraryUnload, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<UnloadCase>& info) {
                           return std::string(info.param.mode);
                         });

// Exits with searches and downloads in flight: no crash and no sanitizer
// report in OpenSSL's or the library's clean-up at exit.
TEST(LibraryExit, ProcessExitingWithCallsInFlightEndsCleanly) {
  velvo_test::MusicGatewayFixture gateway;
  velvo_test::TempDir work;
  const int exitAfterMs[] = {0, 5, 15, 30, 60, 120};
  for (int run = 0; run < 6; ++run) {
    gateway.setAnswer(kSearchPath, {200, R"({"code":200,"data":{"total":0,"musics":[]}})", 20ms});
    gateway.setAnswer(kDownloadPath,
                      {200, R"({"code":200,"data":{"downloadUrl":")" + gateway.fileUrl("t.bin") + R"("}})",
                       0ms});
    gateway.addFile("t.bin", std::string(256 * 1024, 't'), 100ms);
    velvo_test::ChildProcess host(VELVO_UNLOAD_HOST, {VELVO_LIBRARY_FILE, work.text(), "exit", "1",
                                                      std::to_string(exitAfterMs[run])},
                                  {{"VELVO_GATEWAY_URL", gateway.baseUrl()},
                                   {"VELVO_ACCESS_KEY_ID", velvo_test::kTestAccessKeyId},
                                   {"VELVO_SECRET_ACCESS_KEY", velvo_test::kTestSecretAccessKey},
                                   {"VELVO_GATEWAY_SERVICE", velvo_test::kTestServiceName},
                                   {"VELVO_GATEWAY_REGION", velvo_test::kTestRegion},
                                   {"VELVO_GATEWAY_CONFIG", ""},
                                   {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=0"}});
    const int exitCode = host.finish();
    EXPECT_EQ(exitCode, 0) << "run " << run << ": " << host.errors();
    EXPECT_EQ(host.errors(), "") << "run " << run;
  }
}

}  // namespace
