/*
 * Turns answers into JSON text: both envelope makers fill a Json::Value and pass it through
 * compactJson.
 */
#include "Envelope.h"

#include <memory>
#include <sstream>

namespace velvo_gateway {

std::string compactJson(const Json::Value& value) {
  try {
    Json::StreamWriterBuilder builder;
    // Empty indentation puts the whole text on one line.
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
  } catch (...) {
    // Still valid JSON for the client, but without the envelope's members.
    return "{}";
  }
}

Answer successAnswer(const Json::Value& data) {
  Json::Value root(Json::objectValue);
  root["code"] = 200;
  root["message"] = "success";
  root["data"] = data;
  return {200, compactJson(root)};
}

Answer errorAnswer(int code, const std::string& status, const std::string& message,
                   const std::string& requestId) {
  Json::Value root(Json::objectValue);
  root["error"]["code"] = code;
  root["error"]["message"] = message;
  root["error"]["status"] = status;
  root["requestId"] = requestId;
  return {code, compactJson(root)};
}

}  // namespace velvo_gateway
