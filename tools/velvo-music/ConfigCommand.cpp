// config: the settings in effect, as the library resolved them.
#include <cstdio>
#include <cstdlib>

#include "Commands.h"
#include "ExitCode.h"
#include "TextTable.h"

namespace velvo_cli {

int runConfig(Session& session) {
  const GatewayInfo gateway = VelvoMusicWrapper::gatewayInfo();
  const char* file = std::getenv("VELVO_GATEWAY_CONFIG");
  const std::string settingsFile = file == nullptr ? std::string() : std::string(file);
  const char* secret = gateway.secretSet ? "set" : "unset";

  if (session.json()) {
    Json::Value document(Json::objectValue);
    document["workDirectory"] = session.options().workDirectory;
    document["musicDirectory"] = VelvoMusicWrapper::workDirectory();
    document["settingsFile"] = settingsFile;
    document["gateway"]["baseUrl"] = gateway.baseUrl;
    document["gateway"]["region"] = gateway.region;
    document["gateway"]["serviceName"] = gateway.serviceName;
    document["gateway"]["accessKeyId"] = gateway.accessKeyId;
    document["gateway"]["secretAccessKey"] = secret;
    session.printJson(document);
    return kExitOk;
  }
  auto shown = [](const std::string& value) { return value.empty() ? std::string("(unset)") : value; };
  TextTable table({"SETTING", "VALUE"});
  table.add({"work directory", session.options().workDirectory});
  table.add({"music directory", VelvoMusicWrapper::workDirectory()});
  table.add({"settings file", settingsFile.empty() ? "(none)" : settingsFile});
  table.add({"gateway URL", shown(gateway.baseUrl)});
  table.add({"region", shown(gateway.region)});
  table.add({"service", shown(gateway.serviceName)});
  table.add({"access key id", shown(gateway.accessKeyId)});
  table.add({"secret access key", secret});
  std::printf("%s", table.text().c_str());
  return kExitOk;
}

}  // namespace velvo_cli
