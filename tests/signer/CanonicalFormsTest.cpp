/*
 * Pins down the exact text that request parts take before they are signed: how headers are stored
 * and looked up, how their values are folded, and how text and paths are percent-encoded. A
 * signature changes with a single byte, so the tables compare whole strings.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "signer/CanonicalHeaders.h"
#include "signer/PercentEncode.h"
#include "signer/SigningRequest.h"

namespace {

using nimbo_signer::SigningMethod;
using nimbo_signer::SigningRequest;
using nimbo_signer::SigningUri;

TEST(SigningRequestHeaders, StoresLowerCasedNameAndTrimmedValue) {
  SigningRequest request(SigningUri("http://h/"), SigningMethod::Post);
  request.setHeader("Content-Type", "  application/json ");
  EXPECT_EQ(request.header("content-type"), "application/json");
  // Names are lower-cased when stored, so this replaces the first value instead of adding a second
  // header.
  request.setHeader("CONTENT-TYPE", "text/plain");
  EXPECT_EQ(request.header("content-type"), "text/plain");
  EXPECT_EQ(request.headers.size(), 2u);  // with "host"
}

TEST(SigningRequestHeaders, LookupIsExactAndMissingGivesEmpty) {
  const SigningRequest request(SigningUri("http://h/"), SigningMethod::Post);
  EXPECT_EQ(request.header("host"), "h");
  // Lookup does not lower-case its argument, so callers must pass the stored, lower-case form.
  EXPECT_EQ(request.header("Host"), "");
  EXPECT_EQ(request.header("x-none"), "");
  EXPECT_EQ(request.body, nullptr);
}

struct HeaderCase {
  const char* name;
  std::string value;
  const char* expected;
};

TEST(CanonicalHeaders, FoldsLinesAndSpaceRuns) {
  // A line break becomes a comma and the next line loses its leading spaces, but the earlier line
  // keeps one trailing space: "a", two spaces, a break and "b" give "a ,b". Only runs of spaces
  // shrink, not tabs.
  const HeaderCase cases[] = {
      {"space run", "a   b", "a b"},
      {"folded line", "a\n  b", "a,b"},
      {"tab kept", "a\tb", "a\tb"},
      {"tabs do not collapse", "a\t\tb", "a\t\tb"},
      {"trimmed", " \t a \r\n", "a"},
      {"empty lines dropped", "a\n\n b \n", "a,b"},
      {"trailing space of first line", "a  \nb", "a ,b"},
      {"carriage return stays", "a\r\nb", "a\r,b"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    const auto canonical = nimbo_signer::canonicalHeaders({{"x", c.value}});
    ASSERT_EQ(canonical.size(), 1u) << c.name;
    EXPECT_EQ(canonical.at("x"), c.expected) << c.name;
  }
}

TEST(CanonicalHeaders, TrimsNamesAndLaterKeyWins) {
  // In map order " a" comes before "a", so after trimming the second overwrites the first with
  // "2".
  const auto canonical = nimbo_signer::canonicalHeaders({{" a", "1"}, {"a", "2"}, {"b ", "3"}});
  const std::map<std::string, std::string> expected = {{"a", "2"}, {"b", "3"}};
  EXPECT_EQ(canonical, expected);
}

struct EncodeCase {
  const char* input;
  const char* expected;
};

TEST(PercentEncode, KeepsUnreservedAndEscapesEverythingElse) {
  const EncodeCase cases[] = {
      {"AZaz09-._~", "AZaz09-._~"},
      {" ", "%20"},
      {"/", "%2F"},
      {"%", "%25"},
      {"caf\xC3\xA9", "caf%C3%A9"},
      {"a+b=c&d", "a%2Bb%3Dc%26d"},
      {"\x7F\x01", "%7F%01"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(nimbo_signer::percentEncode(c.input), c.expected) << c.input;
  }
}

TEST(EncodePath, EncodesSegmentsAndDropsEmptyOnes) {
  // The path is taken as raw text, so the percent sign of "/%41" is itself escaped. Empty segments
  // go, but a closing slash stays.
  const EncodeCase cases[] = {
      {"/", "/"},
      {"/a//b/", "/a/b/"},
      {"/%41", "/%2541"},
      {"/a b/~c", "/a%20b/~c"},
      {"/api/v1/music/search", "/api/v1/music/search"},
      {"//", "/"},
      {"/p:1", "/p%3A1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(nimbo_signer::encodePath(c.input), c.expected) << c.input;
  }
}

}  // namespace
