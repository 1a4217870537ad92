// velvo-music with a secret access key of its own, given through the
// environment and through a settings file, run through every command
// against a velvo-gateway process that holds the same key: the secret's
// bytes must appear in nothing either program prints and in no file left
// in the work directory. A client with a wrong secret is refused and must
// not print that one either.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CommandLineFixture.h"

namespace {

using velvo_test::ChildProcess;
using velvo_test::CliRun;
using velvo_test::TempDir;

namespace fs = std::filesystem;

// Made to be found: no other text of the programs or the protocol holds it.
const char kSecret[] = "Cq9CliSecret-7e21d0b4-DoNotLeak-5a6f";
const char kWrongSecret[] = "Wr0ngCliSecret-0c3a9e77-DoNotLeak-11";
const char kAccessKeyId[] = "AKVELVOCLISECRET0001";

using velvo_test::readFile;

class CliSecretExposure : public ::testing::Test {
 protected:
  void SetUp() override {
    gateway = std::make_unique<ChildProcess>(
        VELVO_GATEWAY_BIN, std::vector<std::string>{"--port", "0"},
        std::map<std::string, std::string>{{"VELVO_ACCESS_KEY_ID", kAccessKeyId},
                                           {"VELVO_SECRET_ACCESS_KEY", kSecret},
                                           {"VELVO_GATEWAY_SERVICE", velvo_test::kTestServiceName},
                                           {"VELVO_GATEWAY_REGION", velvo_test::kTestRegion},
                                           {"VELVO_GATEWAY_CONFIG", ""}});
    ASSERT_TRUE(gateway->waitForOutput("\n", std::chrono::seconds(60))) << gateway->errors();
    baseUrl = "http://127.0.0.1:" + gateway->output().substr(0, gateway->output().find('\n'));
  }

  std::map<std::string, std::string> environment(const char* secret) const {
    return {{"VELVO_GATEWAY_URL", baseUrl},
            {"VELVO_ACCESS_KEY_ID", kAccessKeyId},
            {"VELVO_SECRET_ACCESS_KEY", secret},
            {"VELVO_GATEWAY_SERVICE", velvo_test::kTestServiceName},
            {"VELVO_GATEWAY_REGION", velvo_test::kTestRegion},
            {"VELVO_GATEWAY_CONFIG", ""},
            {"VELVO_AUDIO_SINK", "fakesink sync=true"}};
  }

  // Runs velvo-music on the work directory and fails wherever a secret
  // shows in what it printed.
  CliRun run(std::vector<std::string> arguments, const std::map<std::string, std::string>& env,
             const std::string& how) {
    arguments.insert(arguments.begin(), {"--work-dir", work.path().string()});
    const CliRun result = velvo_test::runCli(arguments, env);
    for (const char* secret : {kSecret, kWrongSecret}) {
      EXPECT_EQ(result.out.find(secret), std::string::npos) << how << ": printed\n" << describe(result);
      EXPECT_EQ(result.err.find(secret), std::string::npos) << how << ": printed\n" << describe(result);
    }
    return result;
  }

  // Every command a user has, each of which succeeds with the right key.
  void runEveryCommand(const std::vector<std::string>& settings,
                       const std::map<std::string, std::string>& env, const std::string& how) {
    const std::vector<std::vector<std::string>> commands = {
        {"config"},
        {"--json", "config"},
        {"search", "rain"},
        {"--json", "search", "rain"},
        {"inspire", "game"},
        {"view", "102"},
        {"download", "1007", "--format", "wav"},
        {"--json", "download", "1008", "--format", "wav"},
        {"path", "1007", "--format", "wav"},
        {"cache", "list"},
        {"play", "1007", "--format", "wav", "--seconds", "1"},
    };
    for (const auto& command : commands) {
      std::vector<std::string> arguments = settings;
      arguments.insert(arguments.end(), command.begin(), command.end());
      std::string name = how;
      for (const std::string& word : command) name += " " + word;
      const CliRun result = run(arguments, env, name);
      EXPECT_EQ(result.exitCode, 0) << name << "\n" << describe(result);
    }
  }

  void expectNoFileHoldsASecret() {
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(work.path())) {
      if (!entry.is_regular_file()) continue;
      ++files;
      const std::string content = readFile(entry.path());
      for (const char* secret : {kSecret, kWrongSecret}) {
        EXPECT_EQ(content.find(secret), std::string::npos) << "in " << entry.path();
      }
    }
    EXPECT_GE(files, 2u) << "the tracks were downloaded into the work directory";
  }

  void TearDown() override {
    if (!gateway) return;
    gateway->signal(SIGTERM);
    gateway->finish(std::chrono::seconds(60));
    for (const char* secret : {kSecret, kWrongSecret}) {
      EXPECT_EQ(gateway->output().find(secret), std::string::npos) << "velvo-gateway printed it";
      EXPECT_EQ(gateway->errors().find(secret), std::string::npos) << "velvo-gateway printed it";
    }
  }

  std::unique_ptr<ChildProcess> gateway;
  std::string baseUrl;
  TempDir work;
};

TEST_F(CliSecretExposure, SecretFromTheEnvironmentIsNeverPrintedOrStored) {
  runEveryCommand({}, environment(kSecret), "environment:");
  expectNoFileHoldsASecret();
}

TEST_F(CliSecretExposure, SecretFromASettingsFileIsNeverPrintedOrStored) {
  TempDir folder;  // outside the work directory, as a user keeps it
  const fs::path file = folder.path() / "settings.json";
  velvo_test::writeFile(file, "{\"baseUrl\":\"" + baseUrl + "\",\"serviceName\":\"" +
                                  velvo_test::kTestServiceName + "\",\"region\":\"" +
                                  velvo_test::kTestRegion + "\",\"accessKeyId\":\"" + kAccessKeyId +
                                  "\",\"secretAccessKey\":\"" + kSecret + "\"}");
  auto env = environment("");
  env["VELVO_GATEWAY_URL"] = "";
  env["VELVO_ACCESS_KEY_ID"] = "";
  runEveryCommand({"--config", file.string()}, env, "settings file:");
  expectNoFileHoldsASecret();
}

TEST_F(CliSecretExposure, RefusedSecretIsNotPrintedEither) {
  for (const auto& command : std::vector<std::vector<std::string>>{
           {"search", "rain"}, {"--json", "view", "102"}, {"download", "1007", "--format", "wav"}}) {
    const CliRun result = run(command, environment(kWrongSecret), "wrong secret: " + command.back());
    EXPECT_NE(result.exitCode, 0) << describe(result);
  }
}

// velvo-music reads a --config file itself before it hands the settings
// over; a file it refuses must not bring the secret into its reason: not
// as a member's name, nor from a file that breaks off after it, nor from
// one the library refuses.
TEST_F(CliSecretExposure, RefusedSettingsFileDoesNotPrintItsSecret) {
  const std::string secret = "\"secretAccessKey\":\"" + std::string(kSecret) + "\"";
  const std::string keys = "\"accessKeyId\":\"" + std::string(kAccessKeyId) + "\"," + secret;
  const std::string files[] = {
      "{\"" + std::string(kSecret) + "\":\"x\"}",
      "{" + secret + ",\"region\":7}",
      "{" + secret,
      "{\"baseUrl\":\"" + baseUrl + "/" + kSecret + "\"," + keys + "}",
      "{\"baseUrl\":\"" + baseUrl + "\"," + secret + "}",
  };
  TempDir folder;
  const fs::path file = folder.path() / "settings.json";
  for (const std::string& text : files) {
    velvo_test::writeFile(file, text);
    for (const auto& command : std::vector<std::vector<std::string>>{{"search", "rain"},
                                                                     {"--json", "config"}}) {
      std::vector<std::string> arguments{"--config", file.string()};
      arguments.insert(arguments.end(), command.begin(), command.end());
      const CliRun result = run(arguments, environment(""), "refused file: " + text);
      EXPECT_EQ(result.exitCode, 2) << text << "\n" << describe(result);
    }
  }
}

}  // namespace
