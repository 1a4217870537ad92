// config: the settings in effect, as the library resolved them, where each
// came from, and why a variable or the settings file is refused.
#include <cstdio>
#include <string>

#include "Commands.h"
#include "ExitCode.h"
#include "TextTable.h"

namespace velvo_cli {
namespace {

// The library's word for a source, as the JSON document gives it.
const char* sourceName(GatewaySource source) {
  // Unset and a value outside the enumerators both leave the switch and give "unset", so each key
  // in "sources" gets a string.
  switch (source) {
    case GatewaySource::Default: return "default";
    case GatewaySource::Environment: return "environment";
    case GatewaySource::File: return "file";
    case GatewaySource::Host: return "host";
    case GatewaySource::Unset: break;
  }
  return "unset";
}

// Where a value came from, for a reader of the table: this program hands
// the library only the --config file, so the host's values are that file's.
std::string shownSource(GatewaySource source, const char* variable) {
  // Only Environment uses `variable`: a region taken from the environment shows
  // VELVO_GATEWAY_REGION, the very name a user has to change. Unset gives the same "-" as the rows
  // that have no source.
  switch (source) {
    case GatewaySource::Default: return "default";
    case GatewaySource::Environment: return variable;
    case GatewaySource::File: return "VELVO_GATEWAY_CONFIG file";
    case GatewaySource::Host: return "--config file";
    case GatewaySource::Unset: break;
  }
  return "-";
}

}  // namespace

// Takes one snapshot of the gateway settings and reports it as JSON or as a table. A refused file
// or variable does not stop the report: the settings are still printed, and only the exit code
// turns to kExitFailed.
int runConfig(Session& session) {
  const GatewayInfo gateway = VelvoMusicWrapper::gatewayInfo();
  const std::string& configFile = session.options().configFile;
  // The secret itself is printed in neither form; both carry this word, derived from a flag.
  const char* secret = gateway.secretSet ? "set" : "unset";
  const bool refused = !gateway.settingsFileError.empty() || !gateway.environmentError.empty();
  const int exitCode = refused ? kExitFailed : kExitOk;
  // The refusals go to standard error, which keeps standard output a single JSON document under
  // --json. The report repeats them for a reader who captures only standard output.
  if (!gateway.environmentError.empty()) {
    std::fprintf(stderr, "velvo-music: the VELVO_* variables cannot be used: %s\n",
                 gateway.environmentError.c_str());
  }
  if (!gateway.settingsFileError.empty()) {
    std::fprintf(stderr, "velvo-music: the settings file %s cannot be used: %s\n",
                 gateway.settingsFile.c_str(), gateway.settingsFileError.c_str());
  }

  if (session.json()) {
    Json::Value document(Json::objectValue);
    document["workDirectory"] = session.options().workDirectory;
    // Asked of the library rather than built from the work directory, so it shows the directory
    // the library itself names.
    document["musicDirectory"] = VelvoMusicWrapper::workDirectory();
    document["configFile"] = configFile;
    document["settingsFile"] = gateway.settingsFile;
    document["settingsFileError"] = gateway.settingsFileError;
    document["environmentError"] = gateway.environmentError;
    document["gateway"]["baseUrl"] = gateway.baseUrl;
    document["gateway"]["region"] = gateway.region;
    document["gateway"]["serviceName"] = gateway.serviceName;
    document["gateway"]["accessKeyId"] = gateway.accessKeyId;
    document["gateway"]["secretAccessKey"] = secret;
    document["gateway"]["caFile"] = gateway.caFile;
    // A reference into `document`: assignments through it fill the document itself, so they must
    // be done before printJson.
    Json::Value& sources = document["sources"];
    sources["baseUrl"] = sourceName(gateway.baseUrlSource);
    sources["region"] = sourceName(gateway.regionSource);
    sources["serviceName"] = sourceName(gateway.serviceNameSource);
    sources["accessKeyId"] = sourceName(gateway.accessKeyIdSource);
    sources["secretAccessKey"] = sourceName(gateway.secretSource);
    sources["caFile"] = sourceName(gateway.caFileSource);
    session.printJson(document);
    return exitCode;
  }
  auto shown = [](const std::string& value) { return value.empty() ? std::string("(unset)") : value; };
  TextTable table({"SETTING", "VALUE", "FROM"});
  table.add({"work directory", session.options().workDirectory, "-"});
  table.add({"music directory", VelvoMusicWrapper::workDirectory(), "-"});
  // The two rows are decided separately. With only `configFile` set there is one row, with only
  // gateway.settingsFile one, with both two; with neither, the second condition still holds and
  // gives a single "(none)" row.
  if (!configFile.empty()) table.add({"settings file", configFile, "--config"});
  if (!gateway.settingsFile.empty() || configFile.empty()) {
    table.add({"settings file", gateway.settingsFile.empty() ? "(none)" : gateway.settingsFile,
               "VELVO_GATEWAY_CONFIG"});
  }
  table.add({"gateway URL", shown(gateway.baseUrl),
             shownSource(gateway.baseUrlSource, "VELVO_GATEWAY_URL")});
  table.add({"region", shown(gateway.region), shownSource(gateway.regionSource, "VELVO_GATEWAY_REGION")});
  table.add({"service", shown(gateway.serviceName),
             shownSource(gateway.serviceNameSource, "VELVO_GATEWAY_SERVICE")});
  table.add({"access key id", shown(gateway.accessKeyId),
             shownSource(gateway.accessKeyIdSource, "VELVO_ACCESS_KEY_ID")});
  table.add({"secret access key", secret, shownSource(gateway.secretSource, "VELVO_SECRET_ACCESS_KEY")});
  // An empty CA file stands for the system's certificates, not for a lacking setting, so it
  // bypasses shown() and its "(unset)".
  table.add({"CA file", gateway.caFile.empty() ? std::string("(the system's)") : gateway.caFile,
             shownSource(gateway.caFileSource, "VELVO_CA_FILE")});
  if (!gateway.environmentError.empty()) {
    table.add({"variables error", gateway.environmentError, "-"});
  }
  if (!gateway.settingsFileError.empty()) {
    table.add({"settings file error", gateway.settingsFileError, "-"});
  }
  std::printf("%s", table.text().c_str());
  return exitCode;
}

}  // namespace velvo_cli
