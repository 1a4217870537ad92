/*
 * Compares the JSON body written for a map of strings byte for byte with a table of expected
 * texts, one row per escaping or ordering rule. Exact bytes matter, so an equivalent JSON text
 * with other spacing or escapes would fail.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "http/JsonBodyWriter.h"

namespace {

using Members = std::map<std::string, std::string>;

// The map keeps its names in byte order, so B comes before a and b however a row lists them.
struct BodyCase {
  const char* what;
  Members members;
  std::string expected;
};

// Expected bytes: Python's json.dumps(members, ensure_ascii=False,
// separators=(",", ":"), sort_keys=True) + "\n", with the hex digits of its
// \u escapes upper-cased (Python writes them in lower case).
const BodyCase kCases[] = {
    {"tab", {{"k", "a\tb"}}, "{\"k\":\"a\\tb\"}\n"},
    {"quotation mark", {{"k", "say \"hi\""}}, "{\"k\":\"say \\\"hi\\\"\"}\n"},
    {"backslash", {{"k", "C:\\dir"}}, "{\"k\":\"C:\\\\dir\"}\n"},
    {"0x01", {{"k", "\x01"}}, "{\"k\":\"\\u0001\"}\n"},
    {"0x1F", {{"k", "\x1f"}}, "{\"k\":\"\\u001F\"}\n"},
    {"0x7F unchanged", {{"k", "\x7f"}}, "{\"k\":\"\x7f\"}\n"},
    {"slash unchanged", {{"k", "a/b"}}, "{\"k\":\"a/b\"}\n"},
    {"UTF-8 unchanged", {{"k", "\xE9\x9F\xB3\xE4\xB9\x90"}}, "{\"k\":\"\xE9\x9F\xB3\xE4\xB9\x90\"}\n"},
    {"two members", {{"page", "1"}, {"perpage", "20"}}, "{\"page\":\"1\",\"perpage\":\"20\"}\n"},
    {"escaped name and zero byte", {{"\b\f\n\r", std::string(1, '\0')}}, "{\"\\b\\f\\n\\r\":\"\\u0000\"}\n"},
    {"byte order of names", {{"b", "2"}, {"B", "1"}, {"a", "0"}}, "{\"B\":\"1\",\"a\":\"0\",\"b\":\"2\"}\n"},
    {"empty value", {{"k", ""}}, "{\"k\":\"\"}\n"},
    {"empty map", {}, "null\n"},
};

TEST(JsonBodyWriter, WritesExactGatewayBytes) {
  for (const auto& c : kCases) {
    // The row's label goes into the failure message because several bodies differ in bytes that
    // are hard to see when printed. An empty map must give null and a line feed, not a pair of
    // braces.
    EXPECT_EQ(HttpUtils::writeJsonBody(c.members), c.expected) << c.what;
  }
}

}  // namespace
