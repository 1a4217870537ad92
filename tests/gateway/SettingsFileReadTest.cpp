// The settings file as the library finds it on a POSIX system: FIFOs,
// devices, folders, links and files of every size at the path that
// VELVO_GATEWAY_CONFIG names.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "gateway/FileText.h"
#include "gateway/GatewaySettingsSource.h"
#include "support/TempDir.h"

namespace {

using namespace nimbo_signer;

EnvironmentLookup lookupIn(const std::map<std::string, std::string>& environment) {
  return [environment](const char* name) {
    const auto found = environment.find(name);
    return found == environment.end() ? std::string() : found->second;
  };
}

// The settings file is opened without waiting and read only when it is a
// regular file of at most 64 KiB; whatever else stands at its path is
// refused at once. A FIFO with no writer would hold a blocking open
// forever: the read runs on a thread, and on a time-out the test opens the
// FIFO itself to let that thread go.
TEST(GatewaySettingsSource, SettingsFileThatIsNotASmallRegularFileIsRefusedAtOnce) {
  velvo_test::TempDir dir;
  const auto fifo = dir.path() / "settings.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto large = dir.path() / "large.json";
  const std::string object = R"({"accessKeyId":"FILEID"})";
  velvo_test::writeFile(large, object + std::string(kSettingsFileLimit + 1 - object.size(), ' '));
  const auto limit = dir.path() / "limit.json";
  velvo_test::writeFile(limit, object + std::string(kSettingsFileLimit - object.size(), ' '));
  const auto link = dir.path() / "link.json";
  std::filesystem::create_symlink(limit, link);
  const struct {
    std::filesystem::path path;
    const char* error;
    const char* accessKeyId;
  } cases[] = {
      {fifo, "not a regular file", "ENVID"},
      {"/dev/zero", "not a regular file", "ENVID"},
      {"/dev/null", "not a regular file", "ENVID"},
      {dir.path(), "a directory, not a file", "ENVID"},
      {large, "larger than 65536 bytes", "ENVID"},
      {limit, "", "FILEID"},
      {link, "", "FILEID"},
  };
  for (const auto& c : cases) {
    struct Outcome {
      std::mutex guard;
      std::condition_variable done;
      bool finished = false;
      GatewaySettingsInEffect effect;
    };
    auto outcome = std::make_shared<Outcome>();
    const std::string path = velvo_test::utf8(c.path);
    std::thread([outcome, path] {
      GatewaySettingsInEffect effect = loadGatewaySettings(lookupIn({{"VELVO_GATEWAY_CONFIG", path}}));
      const std::lock_guard<std::mutex> lock(outcome->guard);
      outcome->effect = std::move(effect);
      outcome->finished = true;
      outcome->done.notify_all();
    }).detach();
    std::unique_lock<std::mutex> lock(outcome->guard);
    const bool finished = outcome->done.wait_for(lock, std::chrono::seconds(60),
                                                 [&] { return outcome->finished; });
    if (!finished) {
      lock.unlock();
      const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) ::close(writer);
      lock.lock();
      outcome->done.wait(lock, [&] { return outcome->finished; });
    }
    EXPECT_TRUE(finished) << c.path << ": the read waited";
    EXPECT_EQ(outcome->effect.settingsFileError, c.error) << c.path;
    const bool fileUsed = *c.error == '\0';
    const GatewaySettingsInEffect withVariable = fileUsed ? GatewaySettingsInEffect() : loadGatewaySettings(
        lookupIn({{"VELVO_GATEWAY_CONFIG", path}, {"VELVO_ACCESS_KEY_ID", "ENVID"}}));
    EXPECT_EQ(fileUsed ? outcome->effect.settings.accessKeyId : withVariable.settings.accessKeyId,
              c.accessKeyId)
        << c.path;
  }
}

}  // namespace
