#pragma once

#include <json/json.h>

#include <memory>
#include <optional>
#include <string>

#include <velvomusic/api/VelvoMusicWrapper.h>

#include "CallLog.h"

namespace velvo_cli {

// The global options of velvo-music.
struct GlobalOptions {
  std::string workDirectory;   // folder that holds the music cache
  std::string configFile;      // gateway settings file handed to the library; empty: none
  std::string caFile;          // CA file in place of VELVO_CA_FILE; empty: none given
  bool json = false;           // one JSON document on standard output
  double timeoutSeconds = 30;  // longest wait for an answer (or, downloading, for progress)
  int downloadTimeLimit = 0;   // seconds a download may take in all; 0: the library's default
  bool verbose = false;        // each call's report on standard error
};

// Prints `document` on standard output, indented, as velvo-music's one
// JSON document.
void printJsonDocument(const Json::Value& document);

// Prints the JSON document of a failure,
// {"error":{"exitCode","code","message"}}: the exit code of the run, and the
// library's result code only when the failure has one; "result" too when
// `result` (a PlayResult's name) is given.
void printErrorDocument(int exitCode, std::optional<int> code, const std::string& message,
                        const char* result = nullptr);

// One run of velvo-music: the options, the wrapper (created on first use,
// destroyed with the session) and the way results and failures are shown.
// Used on the main thread only.
class Session {
 public:
  // Sets the wrapper's work directory and the download time limit from the
  // options, and has the library take the settings of the --config file
  // (configureGatewayFromFile); settingsFileError() says why it refused.
  explicit Session(GlobalOptions options);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  const GlobalOptions& options() const { return settings; }
  bool json() const { return settings.json; }
  // Why the --config file could not be used; empty when it was, or none given.
  const std::string& settingsFileError() const { return configError; }

  // The wrapper; created by the first call, as a host creates it.
  VelvoMusicWrapper& wrapper();

  // Prints `document` as the one JSON document of the run.
  void printJson(const Json::Value& document) const;

  // Reports a failed call of `what` with the library's `code`: one line on
  // standard error naming the code, what it means and the gateway's
  // request id when the call's report had one, and with --json an
  // {"error":{"exitCode":1,"code","message"}} document. Returns kExitFailed.
  int fail(const std::string& what, int code, const std::string& meaning) const;
  // The same for a failure that has no code of the library; its JSON
  // document has no "code".
  int fail(const std::string& what, const std::string& message) const;
  // A failed playMusic: its PlayResult by name ("play failed: NotCached:
  // ...") and, with --json, {"error":{"exitCode":1,"result":"NotCached",...}}.
  int fail(const std::string& what, PlayResult result, const std::string& message) const;

  // Reports that `what` did not answer within the timeout and ends the
  // process with kExitFailed, leaving the library's worker thread behind.
  [[noreturn]] void timedOut(const std::string& what) const;

 private:
  GlobalOptions settings;
  std::string configError;
  VelvoMusicWrapper* created = nullptr;
  std::unique_ptr<CallLog> calls;
};

}  // namespace velvo_cli
