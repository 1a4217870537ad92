// The secret access key must never leave the library in the clear: not in
// anything the process prints, not in any file it leaves in the work
// directory, not in any request it sends. The test runs the library in a
// child copy of this program (so the process-wide settings are read fresh,
// from the environment or from a settings file) with a known secret, lets
// it use every service and playback operation against a local peer, and
// then searches the child's output, the work directory and the requests
// for the secret's bytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <velvomusic/api/VelvoMusicWrapper.h>

#include "support/FaultyHttpPeer.h"
#include "support/TempDir.h"
#include "support/Waiter.h"
#include "support/WavWriter.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using velvo_test::FaultyHttpPeer;
using velvo_test::PeerFault;
using velvo_test::PeerReply;
using velvo_test::PeerRequest;

// Made to be found: no other text of the program or the protocol holds it.
const char kSecret[] = "Zq7SecretKey-9f3c1e5a-DoNotLeak-42b8";
const char kAccessKeyId[] = "AKVELVOSECRETTEST0001";
const char kChildWork[] = "VELVO_SECRET_TEST_WORK";

using velvo_test::readFile;

// The library at work, in the child: every service operation, downloads
// that succeed and fail, and playback of the downloaded track.
TEST(SecretExposureChild, UsesTheLibrary) {
  const char* work = std::getenv(kChildWork);
  if (work == nullptr) GTEST_SKIP() << "runs only as the child of the exposure tests";

  VelvoMusicWrapper::setWorkDirectory(work);
  VelvoMusicWrapper* wrapper = VelvoMusicWrapper::Create();
  velvo_test::Waiter answered;
  int signedAnswers = 0;
  const auto list = [&](bool, int code, int, const auto&) {
    if (code == 200) ++signedAnswers;
    answered.arrive();
  };
  MusicSearchParams params;
  params.phrase = "rain";
  params.page = 1;
  params.perpage = 5;
  wrapper->searchMusic(params, list);
  ASSERT_TRUE(answered.waitFor(1));
  wrapper->searchInspire(1, 5, "morning", "127.0.0.1", list);
  ASSERT_TRUE(answered.waitFor(2));
  wrapper->viewInspire(1, 5, 9, list);
  ASSERT_TRUE(answered.waitFor(3));
  EXPECT_EQ(signedAnswers, 3) << "the requests were signed and answered";

  bool fetched = false;
  for (const std::int64_t id : {1, 2, 3}) {
    wrapper->downloadMusic("pin", id, 1, "wav", "127.0.0.1", [](std::int64_t, int) {},
                           [&](std::int64_t done, bool success, int code, const std::string&) {
                             if (done == 1) fetched = success && code == 0;
                             answered.arrive();
                           });
    ASSERT_TRUE(answered.waitFor(3 + static_cast<int>(id)));
  }
  EXPECT_TRUE(fetched);

  EXPECT_EQ(wrapper->playMusic(1, "wav", [](std::int64_t) { return false; }, nullptr), PlayResult::Started);
  std::this_thread::sleep_for(200ms);
  wrapper->pauseMusic();
  wrapper->resumeMusic();
  wrapper->musicLength();
  wrapper->musicPosition();
  wrapper->localMusicPath(1, "wav");
  wrapper->stopMusic();
  VelvoMusicWrapper::Destroy(wrapper);
}

struct ChildRun {
  int status = -1;
  std::string output;  // standard output and standard error, interleaved
};

// Runs this program's child test with `extra` added to the environment.
ChildRun runChild(const std::vector<std::string>& extra) {
  // The parent's environment with the given variables replaced.
  std::vector<std::string> environment = extra;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    bool replaced = false;
    for (const std::string& added : extra) {
      if (text.compare(0, added.find('=') + 1, added, 0, added.find('=') + 1) == 0) replaced = true;
    }
    if (!replaced) environment.push_back(text);
  }
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=SecretExposureChild.UsesTheLibrary";
  char* argv[] = {self.data(), filter.data(), nullptr};

  ChildRun run;
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
  pid_t child = 0;
  const int spawned = ::posix_spawn(&child, self.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (spawned != 0) {
    ::close(pipeFds[0]);
    return run;
  }
  char buffer[4096];
  ssize_t n = 0;
  while ((n = ::read(pipeFds[0], buffer, sizeof(buffer))) > 0) run.output.append(buffer, static_cast<std::size_t>(n));
  ::close(pipeFds[0]);
  ::waitpid(child, &run.status, 0);
  return run;
}

class SecretExposure : public ::testing::Test {
 protected:
  // The served track is written before the peer starts: the peer's threads
  // read it, and nothing orders them after the test's thread otherwise.
  SecretExposure()
      : served(servedTrack(outside)), peer([this](const PeerRequest& request) { return answer(request); }) {}

  static std::string servedTrack(const velvo_test::TempDir& dir) {
    const std::string path = (dir.path() / "served.wav").string();
    velvo_test::writeWavTone(path, 1.0);
    return readFile(path);
  }

  PeerReply answer(const PeerRequest& request) {
    const std::string list = R"({"code":200,"data":{"total":1,"musics":[{"id":1}],)"
                             R"("inspires":[{"id":9,"title":"t"}]}})";
    if (request.method == "GET") {
      if (request.path == "/files/1") return {PeerFault::None, 200, served};
      return {PeerFault::None, 404, "missing"};
    }
    if (request.path == "/music/api/resMusic/download") {
      const bool error = request.body.find("\"resourceId\":\"3\"") != std::string::npos;
      if (error) return {PeerFault::None, 403, R"({"error":{"code":403,"message":"denied"}})"};
      const std::string id = request.body.find("\"resourceId\":\"1\"") != std::string::npos ? "1" : "2";
      return {PeerFault::None, 200,
              R"({"code":200,"data":{"downloadUrl":")" + peer.url("/files/" + id) + R"("}})"};
    }
    return {PeerFault::None, 200, list};
  }

  // Fails for every place the secret turns up.
  void expectNowhere(const ChildRun& run, const std::string& how) {
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0)
        << how << ": the child failed:\n" << run.output;
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << how << ":\n" << run.output;
    EXPECT_EQ(run.output.find(kSecret), std::string::npos) << how << ": printed";

    std::size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(work.path())) {
      if (!entry.is_regular_file()) continue;
      ++files;
      EXPECT_EQ(readFile(entry.path()).find(kSecret), std::string::npos)
          << how << ": in " << entry.path();
    }
    EXPECT_GT(files, 0u) << how << ": the track was downloaded into the work directory";

    const auto requests = peer.requests();
    EXPECT_GE(requests.size(), 8u) << how;
    bool named = false;
    for (const PeerRequest& request : requests) {
      EXPECT_EQ(request.raw.find(kSecret), std::string::npos) << how << ": sent to " << request.path;
      if (request.raw.find(std::string("Credential=") + kAccessKeyId) != std::string::npos) named = true;
    }
    EXPECT_TRUE(named) << how << ": the requests name the key pair they were signed with";
  }

  velvo_test::TempDir outside;  // settings file and served track: not the work directory
  velvo_test::TempDir work;
  const std::string served;  // the bytes of the track
  FaultyHttpPeer peer;
};

TEST_F(SecretExposure, SecretFromTheEnvironmentStaysInside) {
  const ChildRun run = runChild({std::string(kChildWork) + "=" + work.slashed(),
                                 "VELVO_GATEWAY_URL=" + peer.url(""),
                                 "VELVO_GATEWAY_SERVICE=velvomusic01",
                                 std::string("VELVO_ACCESS_KEY_ID=") + kAccessKeyId,
                                 std::string("VELVO_SECRET_ACCESS_KEY=") + kSecret,
                                 "VELVO_GATEWAY_CONFIG=/nonexistent/velvo-gateway.json",
                                 "VELVO_AUDIO_SINK=fakesink sync=true"});
  expectNowhere(run, "environment");
}

TEST_F(SecretExposure, SecretFromTheSettingsFileStaysInside) {
  const auto settings = outside.path() / "gateway.json";
  {
    std::ofstream out(settings);
    out << R"({"baseUrl":")" << peer.url("") << R"(","serviceName":"velvomusic01","accessKeyId":")"
        << kAccessKeyId << R"(","secretAccessKey":")" << kSecret << "\"}";
  }
  const ChildRun run = runChild({std::string(kChildWork) + "=" + work.slashed(),
                                 "VELVO_GATEWAY_URL=", "VELVO_ACCESS_KEY_ID=", "VELVO_SECRET_ACCESS_KEY=",
                                 "VELVO_GATEWAY_CONFIG=" + settings.string(),
                                 "VELVO_AUDIO_SINK=fakesink sync=true"});
  expectNowhere(run, "settings file");
}

}  // namespace
