// Parameter maps into the request body. A JSON body must read back, through
// JsonCpp, as exactly the object of text members that was put in, and be
// what the body writer gives on its own; a form body must be the pairs in
// name order with every value escaped into the form alphabet and decoding
// back to itself.
#include <fuzzer/FuzzedDataProvider.h>
#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "FuzzCheck.h"
#include "http/HttpRequest.h"
#include "http/JsonBodyWriter.h"

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Inverse of HttpRequest::formEscape; false on a byte outside its alphabet.
bool formUnescape(const std::string& text, std::string& out) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%') {
      if (i + 2 >= text.size()) return false;
      const int high = hexValue(text[i + 1]);
      const int low = hexValue(text[i + 2]);
      if (high < 0 || low < 0) return false;
      out.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '_' || c == '.' || c == '~') {
      out.push_back(c);
    } else {
      return false;
    }
  }
  return true;
}

void checkJson(const std::map<std::string, std::string>& params, const std::string& body) {
  VELVO_FUZZ_CHECK(body == HttpUtils::writeJsonBody(params));
  if (params.empty()) {
    VELVO_FUZZ_CHECK(body == "null\n");
    return;
  }
  VELVO_FUZZ_CHECK(body.size() >= 3 && body.front() == '{' && body.compare(body.size() - 2, 2, "}\n") == 0);
  Json::Value parsed;
  Json::Reader reader;
  VELVO_FUZZ_CHECK(reader.parse(body, parsed, false));
  VELVO_FUZZ_CHECK(parsed.isObject());
  VELVO_FUZZ_CHECK(parsed.size() == params.size());
  for (const auto& [name, value] : params) {
    const Json::Value* member = parsed.find(name.data(), name.data() + name.size());
    VELVO_FUZZ_CHECK(member != nullptr && member->isString());
    VELVO_FUZZ_CHECK(member->asString() == value);
  }
}

void checkForm(const std::map<std::string, std::string>& params, const std::string& body) {
  std::string expected;
  for (const auto& [name, value] : params) {
    const std::string escaped = HttpUtils::HttpRequest::formEscape(value);
    std::string decoded;
    VELVO_FUZZ_CHECK(formUnescape(escaped, decoded));
    VELVO_FUZZ_CHECK(decoded == value);
    if (!expected.empty()) expected += '&';
    expected += name + "=" + escaped;
  }
  VELVO_FUZZ_CHECK(body == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const bool json = input.ConsumeBool();
  std::map<std::string, std::string> params;
  while (input.remaining_bytes() > 0) {
    std::string name = input.ConsumeRandomLengthString(64);
    params[std::move(name)] = input.ConsumeRandomLengthString(256);
  }

  HttpUtils::HttpRequest request("http://127.0.0.1/", HttpUtils::Post);
  if (!json) request.setHeader("Content-Type", "application/x-www-form-urlencoded");
  request.params = params;
  const std::string body = request.buildBody();
  VELVO_FUZZ_CHECK(body == request.body);
  if (json) {
    checkJson(params, body);
  } else {
    checkForm(params, body);
  }
  return 0;
}
