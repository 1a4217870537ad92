/*
 * Checks what a request holds before it is sent: the headers set on it, the encoding they select
 * and the body built from its parameters. setHeader stores a header and may switch jsonBody, and
 * buildBody then writes either JSON or an escaped form from params. No test here calls perform, so
 * the address given to the constructor is not contacted.
 */
#include <gtest/gtest.h>

#include <string>

#include "http/HttpRequest.h"

namespace {

using HttpUtils::HttpRequest;

// The rows show that a name containing content-type in whatever case decides the encoding, even
// x-content-type-options, and that json anywhere in the value selects JSON. Other names leave the
// flag as it was.
TEST(HttpRequestHeaders, ContentTypeChoosesEncoding) {
  struct Case {
    const char* name;
    const char* value;
    bool startJson;
    bool expectJson;
  } const cases[] = {
      {"Content-Type", "Application/JSON", false, true},
      {"content-type", "application/json;charset=utf-8", false, true},
      {"Content-Type", "text/plain", true, false},
      {"x-content-type-options", "nosniff", true, false},
      {"X-CONTENT-TYPE-x", "text/JSON", false, true},
      {"authorization", "text/plain", true, true},
      {"authorization", "json", false, false},
  };
  for (const auto& c : cases) {
    HttpRequest request("http://127.0.0.1/", HttpUtils::Post);
    // Set before setHeader, which may overwrite it. Where a change is expected, the row starts
    // from the opposite value.
    request.jsonBody = c.startJson;
    request.setHeader(c.name, c.value);
    EXPECT_EQ(request.jsonBody, c.expectJson) << c.name << ": " << c.value;
    EXPECT_EQ(request.headers.at(c.name), c.value) << "stored unchanged: " << c.name;
  }
}

TEST(HttpRequestHeaders, EmptyNameOrValueStoresNothing) {
  HttpRequest request("http://127.0.0.1/", HttpUtils::Post);
  request.setHeader("", "text/plain");
  request.setHeader("Content-Type", "");
  EXPECT_TRUE(request.headers.empty());
  // JSON is the default, and a content type with an empty value does not switch it off.
  EXPECT_TRUE(request.jsonBody);
}

TEST(HttpRequestHeaders, NamesKeepCaseAndSameNameReplaces) {
  HttpRequest request("http://127.0.0.1/", HttpUtils::Post);
  request.setHeader("X-Key", "1");
  request.setHeader("x-key", "2");
  request.setHeader("X-Key", "3");
  ASSERT_EQ(request.headers.size(), 2u);
  EXPECT_EQ(request.headers.at("X-Key"), "3");
  EXPECT_EQ(request.headers.at("x-key"), "2");
}

TEST(HttpRequestBody, FormEscapesByteByByte) {
  struct Case {
    // A std::string can hold a zero byte when it is built with its length: the two bytes 00 and 7F
    // become %00%7F.
    std::string in;
    std::string out;
  } const cases[] = {
      {"a b/c", "a+b%2Fc"},
      {"AZaz09-_.~", "AZaz09-_.~"},
      {"\xC3\xA9", "%C3%A9"},
      {"&=+%", "%26%3D%2B%25"},
      {std::string("\0\x7f", 2), "%00%7F"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(HttpRequest::formEscape(c.in), c.out) << c.in;
}

TEST(HttpRequestBody, FormBodyHasNoTrailingAmpersandAndRawNames) {
  HttpRequest request("http://127.0.0.1/", HttpUtils::Post);
  request.jsonBody = false;
  request.params = {{"b key", "a b/c"}, {"a", "1"}};
  // The parameters come out sorted by name, so a precedes b key. The space in the name stays,
  // while the one in the value becomes a plus sign.
  EXPECT_EQ(request.buildBody(), "a=1&b key=a+b%2Fc");
  EXPECT_EQ(request.body, "a=1&b key=a+b%2Fc");

  request.params.clear();
  EXPECT_EQ(request.buildBody(), "");
}

TEST(HttpRequestBody, JsonBodyIsCompactSortedWithLineFeed) {
  HttpRequest request("http://127.0.0.1/", HttpUtils::Post);
  request.params = {{"perpage", "20"}, {"page", "1"}};
  EXPECT_EQ(request.buildBody(), "{\"page\":\"1\",\"perpage\":\"20\"}\n");
  request.params.clear();
  // Without parameters the JSON body is null, not an empty object, whereas the form body above is
  // empty.
  EXPECT_EQ(request.buildBody(), "null\n");
}

}  // namespace
