#pragma once

#include <json/json.h>

#include <string>

namespace velvo_gateway {

// An answer of the sandbox: the HTTP status and the JSON body text.
struct Answer {
  int status = 200;
  std::string body;
};

// A success envelope: {"code":200,"message":"success","data":data}, status 200.
Answer successAnswer(const Json::Value& data);

// An error envelope with HTTP status `code`:
// {"error":{"code":code,"message":message,"status":status},"requestId":requestId}.
Answer errorAnswer(int code, const std::string& status, const std::string& message,
                   const std::string& requestId);

// Compact JSON text of `value`. Never throws.
std::string compactJson(const Json::Value& value);

}  // namespace velvo_gateway
