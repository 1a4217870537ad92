// What libcurl's trace may show in the log.
#include <gtest/gtest.h>

#include <string>

#include "http/CurlTrace.h"

namespace {

// Secret header names match in either letter case and keep their spelling, while the value and the
// line end go. A name counts only at the start of a line or just after a bracket, so a sentence
// that mentions one passes unchanged. A query is cut from its question mark to the next space, or
// else to the end of the line.
TEST(CurlTrace, SecretsAndQueriesAreRemovedFromTraceLines) {
  struct Case {
    const char* line;
    const char* logged;
  } cases[] = {
      {"authorization:NIMBO-HMAC-SHA256 Credential=k/s, Signature=abc\r\n", "authorization: [removed]"},
      {"Authorization: Basic dXNlcjpwYXNz", "Authorization: [removed]"},
      {"Proxy-Authorization: Basic eA==", "Proxy-Authorization: [removed]"},
      {"Cookie: session=1", "Cookie: [removed]"},
      {"set-cookie: a=b; Path=/", "set-cookie: [removed]"},
      {"GET /files/1.wav?Expires=1&Signature=s3cr3t HTTP/1.1", "GET /files/1.wav?[removed] HTTP/1.1"},
      {"Location: https://cdn.example/a?sig=1", "Location: https://cdn.example/a?[removed]"},
      {"x-nimbo-nonce:0123", "x-nimbo-nonce:0123"},
      {"POST /music/api/resMusic/searchMusic HTTP/1.1", "POST /music/api/resMusic/searchMusic HTTP/1.1"},
      {"Connected to 127.0.0.1 (127.0.0.1) port 80", "Connected to 127.0.0.1 (127.0.0.1) port 80"},
      {"my authorization: is not a header name", "my authorization: is not a header name"},
      // libcurl's notes of an HTTP/2 request, one header each.
      {"h2h3 [authorization: NIMBO-HMAC-SHA256 Credential=k/s, Signature=abc]",
       "h2h3 [authorization: [removed]]"},
      {"[HTTP/2] [1] [authorization: NIMBO-HMAC-SHA256 Signature=a]b]", "[HTTP/2] [1] [authorization: [removed]]"},
      {"[HTTP/2] [3] [cookie: s=1]", "[HTTP/2] [3] [cookie: [removed]]"},
      {"h2h3 [:path: /files/1.wav?Signature=s3cr3t]", "h2h3 [:path: /files/1.wav?[removed]"},
      {"h2h3 [x-nimbo-nonce: 0123]", "h2h3 [x-nimbo-nonce: 0123]"},
  };
  // In the bracketed notes a secret value runs to the last bracket, so the signature a]b leaves no
  // b behind. The input is printed on a mismatch to tell which row failed.
  for (const Case& c : cases) EXPECT_EQ(HttpUtils::redactTraceLine(c.line), c.logged) << c.line;
}

TEST(CurlTrace, ASiteIsItsSchemeHostAndPort) {
  EXPECT_EQ(HttpUtils::siteOf("https://gw.example:8443/music/api?x=1"), "https://gw.example:8443");
  EXPECT_EQ(HttpUtils::siteOf("http://127.0.0.1:9"), "http://127.0.0.1:9");
  // A query may follow the host with no path between them, so a question mark ends the site just
  // as a slash does.
  EXPECT_EQ(HttpUtils::siteOf("http://h?q"), "http://h");
}

}  // namespace
