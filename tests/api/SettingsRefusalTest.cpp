// Settings from the VELVO_* variables and the settings file that the
// library refuses never reach a gateway: each case runs the library in a
// child copy of this program (the process-wide settings are read once, so
// each needs a fresh process), with a real local gateway that records
// every request it receives. The child makes every service call, reports
// what gatewayInfo() says, then gives host settings and searches once more,
// which must go through: a refused source never stops configureGateway,
// whatever stands at the settings file's path (a FIFO, /dev/zero).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <velvomusic/api/ResultCodes.h>
#include <velvomusic/api/VelvoMusicWrapper.h>

#include "WrapperServiceSupport.h"
#include "support/ChildProcess.h"
#include "support/GatewayTestSettings.h"
#include "support/LocalHttpServer.h"
#include "support/TempDir.h"
#include "support/LibraryIdleAtExit.h"

namespace {

namespace fs = std::filesystem;

const char kChildGateway[] = "VELVO_REFUSAL_TEST_GATEWAY";
const char kChildWork[] = "VELVO_REFUSAL_TEST_WORK";
const char kHostKey[] = "HOSTKEYHOSTKEYHOSTKEY";

// In the child: every service call with the process's own settings, then
// one search with the host's.
TEST(SettingsRefusalChild, CallsTheGateway) {
  const char* gateway = std::getenv(kChildGateway);
  const char* work = std::getenv(kChildWork);
  if (gateway == nullptr || work == nullptr) GTEST_SKIP() << "runs only as the child of the refusal tests";
  VelvoMusicWrapper::setWorkDirectory(work);
  VelvoMusicWrapper* wrapper = VelvoMusicWrapper::Create();
  velvo_test::ListAnswers<MusicItem> musics;
  velvo_test::ListAnswers<InspireItem> inspires;
  velvo_test::DownloadReports downloads;
  MusicSearchParams params;
  params.page = 1;
  params.perpage = 5;
  wrapper->searchMusic(params, musics.callback());
  wrapper->viewInspire(1, 5, 9, musics.callback());
  wrapper->searchInspire(1, 5, "morning", "", inspires.callback());
  wrapper->downloadMusic("", 7, 0, "wav", "", downloads.progress(), downloads.complete());
  ASSERT_TRUE(musics.waitFor(2));
  ASSERT_TRUE(inspires.waitFor(1));
  ASSERT_TRUE(downloads.waitFor(1));
  for (const auto& answer : musics.all()) std::printf("code %d\n", answer.code);
  std::printf("code %d\n", inspires.only().code);
  std::printf("code %d\n", downloads.only().code);
  const GatewayInfo info = VelvoMusicWrapper::gatewayInfo();
  std::printf("environmentError [%s]\nsettingsFileError [%s]\n", info.environmentError.c_str(),
              info.settingsFileError.c_str());

  GatewayConfig host;
  host.baseUrl = gateway;
  host.serviceName = velvo_test::kTestServiceName;
  host.accessKeyId = kHostKey;
  host.secretAccessKey = velvo_test::kTestSecretAccessKey;
  ASSERT_TRUE(VelvoMusicWrapper::configureGateway(host));
  velvo_test::ListAnswers<MusicItem> after;
  wrapper->searchMusic(params, after.callback());
  ASSERT_TRUE(after.waitFor(1));
  std::printf("host code %d\n", after.only().code);
  VelvoMusicWrapper::Destroy(wrapper);
}

class SettingsRefusal : public ::testing::Test {
 protected:
  SettingsRefusal() {
    gateway.server().Post(".*", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(R"({"code":200,"data":{"total":0,"musics":[],"inspires":[]}})",
                           "application/json");
    });
    gateway.start();
  }

  // The file text that gives a whole set for the local gateway, with
  // `extra` members added.
  std::string settingsText(const std::string& extra = "") const {
    return R"({"baseUrl":")" + gateway.url("") + R"(","serviceName":")" +
           velvo_test::kTestServiceName + R"(","accessKeyId":")" + velvo_test::kTestAccessKeyId +
           R"(","secretAccessKey":")" + velvo_test::kTestSecretAccessKey + "\"" + extra + "}";
  }

  // The variables that give a whole set for the local gateway.
  std::map<std::string, std::string> variables() const {
    return {{"VELVO_GATEWAY_URL", gateway.url("")},
            {"VELVO_GATEWAY_SERVICE", velvo_test::kTestServiceName},
            {"VELVO_ACCESS_KEY_ID", velvo_test::kTestAccessKeyId},
            {"VELVO_SECRET_ACCESS_KEY", velvo_test::kTestSecretAccessKey}};
  }

  velvo_test::TempDir dir;
  velvo_test::TempDir work;
  velvo_test::LocalHttpServer gateway;
};

TEST_F(SettingsRefusal, NothingOfARefusedSourceReachesTheGateway) {
  const fs::path fifo = dir.path() / "settings.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path crlf = dir.path() / "crlf.json";
  velvo_test::writeFile(crlf, settingsText(R"(,"region":"cn-north-1\r\nX-Injected: yes")"));
  const fs::path large = dir.path() / "large.json";
  velvo_test::writeFile(large, settingsText() + std::string(64 * 1024, ' '));
  const fs::path good = dir.path() / "good.json";
  velvo_test::writeFile(good, settingsText());

  auto withVariables = [this](std::map<std::string, std::string> extra) {
    auto all = variables();
    for (const auto& [name, value] : extra) all[name] = value;
    all["VELVO_GATEWAY_CONFIG"] = "/nonexistent/velvo-gateway.json";
    return all;
  };
  const struct {
    const char* name;
    std::map<std::string, std::string> environment;
    const char* environmentError;
    const char* settingsFileError;  // a refused variable: the file is not read
  } cases[] = {
      {"CR/LF in VELVO_ACCESS_KEY_ID",
       withVariables({{"VELVO_ACCESS_KEY_ID", "0123456789ABCDEF\r\nX-Injected: yes"}}),
       "VELVO_ACCESS_KEY_ID: holds a control character", ""},
      {"CR/LF in the file's region", {{"VELVO_GATEWAY_CONFIG", crlf.string()}}, "",
       "member \"region\": holds a control character"},
      {"a FIFO as the settings file", {{"VELVO_GATEWAY_CONFIG", fifo.string()}}, "", "not a regular file"},
      {"/dev/zero as the settings file", {{"VELVO_GATEWAY_CONFIG", "/dev/zero"}}, "", "not a regular file"},
      {"a folder as the settings file", {{"VELVO_GATEWAY_CONFIG", dir.path().string()}}, "",
       "a directory, not a file"},
      {"a settings file over 64 KiB", {{"VELVO_GATEWAY_CONFIG", large.string()}}, "",
       "larger than 65536 bytes"},
      {"a path in VELVO_GATEWAY_URL", withVariables({{"VELVO_GATEWAY_URL", gateway.url("/x")}}),
       "VELVO_GATEWAY_URL: is not \"http://\" or \"https://\" and a host (and port) alone", ""},
  };
  for (const auto& c : cases) {
    const std::size_t before = gateway.requests().size();
    auto environment = c.environment;
    environment[kChildGateway] = gateway.url("");
    environment[kChildWork] = work.slashed();
    velvo_test::ChildProcess child(fs::read_symlink("/proc/self/exe").string(),
                                   {"--gtest_filter=SettingsRefusalChild.CallsTheGateway"}, environment);
    ASSERT_EQ(child.finish(std::chrono::seconds(60)), 0) << c.name << "\n" << child.output() << child.errors();
    const std::string& out = child.output();
    EXPECT_EQ(out.find("code 0") , std::string::npos) << c.name;
    std::size_t notSent = 0;
    for (std::size_t at = out.find("code -10\n"); at != std::string::npos; at = out.find("code -10\n", at + 1)) {
      ++notSent;
    }
    EXPECT_EQ(notSent, 4u) << c.name << ": every call answers kNotSent\n" << out;
    EXPECT_NE(out.find(std::string("environmentError [") + c.environmentError + "]"), std::string::npos)
        << c.name << "\n" << out;
    EXPECT_NE(out.find(std::string("settingsFileError [") + c.settingsFileError + "]"), std::string::npos)
        << c.name << "\n" << out;
    EXPECT_NE(out.find("host code 200"), std::string::npos) << c.name << "\n" << out;

    const auto requests = gateway.requests();
    ASSERT_EQ(requests.size(), before + 1) << c.name << ": only the host's search arrived";
    const velvo_test::ReceivedRequest& only = requests.back();
    EXPECT_NE(only.header("authorization").find(std::string("Credential=") + kHostKey + "/"),
              std::string::npos)
        << c.name;
    for (const auto& header : only.headers) {
      EXPECT_EQ(header.first.find("Injected"), std::string::npos) << c.name;
      EXPECT_EQ(header.second.find("Injected"), std::string::npos) << c.name;
    }
  }

  // The same child with a usable file: its calls do reach the gateway, so
  // the cases above show refusals, not a child that never sends.
  const std::size_t before = gateway.requests().size();
  velvo_test::ChildProcess child(
      fs::read_symlink("/proc/self/exe").string(), {"--gtest_filter=SettingsRefusalChild.CallsTheGateway"},
      {{"VELVO_GATEWAY_CONFIG", good.string()}, {kChildGateway, gateway.url("")}, {kChildWork, work.slashed()}});
  ASSERT_EQ(child.finish(std::chrono::seconds(60)), 0) << child.output() << child.errors();
  EXPECT_EQ(child.output().find("code -10"), std::string::npos) << child.output();
  EXPECT_EQ(gateway.requests().size(), before + 5);
}

}  // namespace
