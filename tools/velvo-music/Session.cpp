/*
 * Sets the library up for one command and reports how its calls failed. The constructor passes the
 * options to static functions of the wrapper before an instance exists; wrapper() creates that
 * instance on demand and the destructor destroys it. Each fail() overload writes a line to
 * standard error, adds an error document on standard output with --json, and returns kExitFailed
 * for the caller to pass on. timedOut() reports through fail() as well, but then ends the process
 * itself.
 */
#include "Session.h"

#include <cstdio>
#include <memory>
#include <sstream>

#include "ExitCode.h"
#include "HostEnvironment.h"

namespace velvo_cli {

// settings is declared before calls in the class, so it is already filled when settings.verbose is
// read here; options has been moved from by then.
Session::Session(GlobalOptions options)
    : settings(std::move(options)), calls(std::make_unique<CallLog>(settings.verbose)) {
  VelvoMusicWrapper::setWorkDirectory(settings.workDirectory);
  VelvoMusicWrapper::setDownloadTimeLimit(settings.downloadTimeLimit);
  if (!settings.configFile.empty()) {
    configError = VelvoMusicWrapper::configureGatewayFromFile(settings.configFile).reason;
  }
}

Session::~Session() {
  VelvoMusicWrapper::Destroy(created);
  // The library's threads (a stream's state reports among them) end
  // before the process does; a bounded wait, so that exit never hangs.
  if (created != nullptr) VelvoMusicWrapper::waitUntilIdle(10000);
}

VelvoMusicWrapper& Session::wrapper() {
  if (created == nullptr) created = VelvoMusicWrapper::Create();
  return *created;
}

void Session::printJson(const Json::Value& document) const { printJsonDocument(document); }

void printJsonDocument(const Json::Value& document) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "  ";
  builder["emitUTF8"] = true;
  const std::string text = Json::writeString(builder, document);
  std::printf("%s\n", text.c_str());
}

void printErrorDocument(int exitCode, std::optional<int> code, const std::string& message,
                        const char* result) {
  Json::Value document(Json::objectValue);
  document["error"]["exitCode"] = exitCode;
  if (code) document["error"]["code"] = *code;
  if (result != nullptr) document["error"]["result"] = result;
  document["error"]["message"] = message;
  printJsonDocument(document);
}

namespace {

// The operation a report names for a command's call.
std::string operationOf(const std::string& command) {
  // Reports are looked up by operation, not by command: a failed "search" needs the request id of
  // "searchMusic". Other names pass through unchanged.
  if (command == "search") return "searchMusic";
  if (command == "inspire") return "searchInspire";
  if (command == "view") return "viewInspire";
  if (command == "download") return "downloadMusic";
  return command;
}

}  // namespace

int Session::fail(const std::string& what, int code, const std::string& meaning) const {
  std::string message = meaning;
  const std::string requestId = calls->requestIdOf(operationOf(what), std::chrono::seconds(2));
  if (!requestId.empty()) message += " (request id " + requestId + ")";
  std::fprintf(stderr, "velvo-music: %s failed: code %d: %s\n", what.c_str(), code,
               message.c_str());
  if (settings.json) printErrorDocument(kExitFailed, code, message);
  return kExitFailed;
}

int Session::fail(const std::string& what, const std::string& message) const {
  std::fprintf(stderr, "velvo-music: %s failed: %s\n", what.c_str(), message.c_str());
  if (settings.json) printErrorDocument(kExitFailed, std::nullopt, message);
  return kExitFailed;
}

int Session::fail(const std::string& what, PlayResult result, const std::string& message) const {
  // The last arm takes whatever value is left, so a value added to PlayResult needs an arm of its
  // own or it is reported as "Stopped".
  const char* name = result == PlayResult::NotCached ? "NotCached"
                     : result == PlayResult::Failed  ? "Failed"
                     : result == PlayResult::Started ? "Started"
                                                     : "Stopped";
  std::fprintf(stderr, "velvo-music: %s failed: %s: %s\n", what.c_str(), name, message.c_str());
  if (settings.json) printErrorDocument(kExitFailed, std::nullopt, message, name);
  return kExitFailed;
}

void Session::timedOut(const std::string& what) const {
  std::ostringstream message;
  // A stream prints the double 30 as "30", where std::to_string would give "30.000000".
  message << "no answer within " << settings.timeoutSeconds << " s (--timeout)";
  fail(what, message.str());
  exitNow(kExitFailed);
}

}  // namespace velvo_cli
