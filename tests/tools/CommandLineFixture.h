#pragma once

#include <httplib.h>
#include <json/json.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/CallTimeLimits.h"
#include "support/ChildProcess.h"
#include "support/GatewayTestSettings.h"
#include "support/TempDir.h"

namespace velvo_test {

// A velvo-gateway process on a free port of 127.0.0.1, with the test key
// pair, stopped with SIGTERM when the object goes.
class GatewayProcess {
 public:
  explicit GatewayProcess(std::vector<std::string> arguments = {}) {
    arguments.insert(arguments.begin(), {"--port", "0"});
    process = std::make_unique<ChildProcess>(
        VELVO_GATEWAY_BIN, arguments,
        std::map<std::string, std::string>{
            {"VELVO_ACCESS_KEY_ID", kTestAccessKeyId},
            {"VELVO_SECRET_ACCESS_KEY", kTestSecretAccessKey},
            {"VELVO_GATEWAY_SERVICE", kTestServiceName},
            {"VELVO_GATEWAY_REGION", kTestRegion},
            {"VELVO_GATEWAY_CONFIG", ""}});
    if (process->waitForOutput("\n", std::chrono::seconds(60))) {
      port = std::stoi(process->output().substr(0, process->output().find('\n')));
    }
  }
  GatewayProcess(const GatewayProcess&) = delete;
  GatewayProcess& operator=(const GatewayProcess&) = delete;

  // Stops the gateway and returns its exit code.
  int stop() {
    if (!process) return stopped;
    process->signal(SIGTERM);
    stopped = process->finish(std::chrono::seconds(60));
    process.reset();
    return stopped;
  }
  ~GatewayProcess() { stop(); }

  int portNumber() const { return port; }
  std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port); }

  // The bytes the gateway serves for `path` (a GET on its file route).
  std::string fetch(const std::string& path) const {
    httplib::Client client(baseUrl());
    velvo_test::timeLikeALoadedMachine(client);
    const auto result = client.Get(path.c_str());
    return result && result->status == 200 ? result->body : std::string();
  }

 private:
  std::unique_ptr<ChildProcess> process;
  int port = 0;
  int stopped = -1;
};

// The outcome of one run of velvo-music.
struct CliRun {
  int exitCode = -1;
  std::string out;
  std::string err;

  // Standard output parsed as one JSON document; null when it is not one.
  Json::Value json() const {
    Json::CharReaderBuilder builder;
    builder["failIfExtra"] = true;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    if (!reader->parse(out.data(), out.data() + out.size(), &root, &errors)) return Json::Value();
    return root;
  }
};

// The environment of a velvo-music run against `gateway` with the test key
// pair and the fake audio sink; no settings file unless a test names one.
inline std::map<std::string, std::string> clientEnvironment(const GatewayProcess& gateway) {
  return {{"VELVO_GATEWAY_URL", gateway.baseUrl()},
          {"VELVO_ACCESS_KEY_ID", kTestAccessKeyId},
          {"VELVO_SECRET_ACCESS_KEY", kTestSecretAccessKey},
          {"VELVO_GATEWAY_SERVICE", kTestServiceName},
          {"VELVO_GATEWAY_REGION", kTestRegion},
          {"VELVO_GATEWAY_CONFIG", ""},
          {"VELVO_AUDIO_SINK", "fakesink sync=true"}};
}

// Runs velvo-music with `arguments` to its end, its standard input read
// from the file `input`.
inline CliRun runCli(const std::vector<std::string>& arguments,
                     const std::map<std::string, std::string>& environment,
                     const std::string& input = "/dev/null") {
  ChildProcess process(VELVO_MUSIC_BIN, arguments, environment, input);
  CliRun run;
  run.exitCode = process.finish();
  run.out = process.output();
  run.err = process.errors();
  return run;
}

// The lines of `text`.
inline std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::string::size_type from = 0;
  while (from < text.size()) {
    const auto end = text.find('\n', from);
    lines.push_back(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
    if (end == std::string::npos) break;
    from = end + 1;
  }
  return lines;
}

// Everything a run printed, for failure messages.
inline std::string describe(const CliRun& run) {
  return "exit " + std::to_string(run.exitCode) + "\n--- stdout\n" + run.out + "--- stderr\n" +
         run.err;
}

}  // namespace velvo_test
