/*
 * Checks how a URL is split into its parts, and how its query is then parsed, normalised and
 * written into the head of the canonical request. The tables pair raw input with the exact text
 * expected, odd input included, and percent escapes are expected to come through undecoded.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "signer/CanonicalRequestHead.h"
#include "signer/SigningRequest.h"
#include "signer/SigningUri.h"

namespace {

using nimbo_signer::SigningMethod;
using nimbo_signer::SigningRequest;
using nimbo_signer::SigningUri;
using nimbo_signer::UriScheme;

struct UrlCase {
  const char* url;
  UriScheme scheme;
  const char* host;
  unsigned port;
  const char* path;
  const char* query;
  const char* hostHeader;
};

// A missing port takes the scheme's default, an empty one gives 0, 65537 wraps to 1 (65537 -
// 65536) and a far larger number gives 65535. The host header omits the port only when it is the
// scheme's own default, so https on port 80 still writes "h:80". A URL without a scheme counts as
// http, an unknown scheme as https.
const UrlCase kUrls[] = {
    {"http://h:8080/a/b?x=1", UriScheme::Http, "h", 8080, "/a/b", "?x=1", "h:8080"},
    {"https://h/a", UriScheme::Https, "h", 443, "/a", "", "h"},
    {"http://h:443/", UriScheme::Http, "h", 443, "/", "", "h:443"},
    {"https://h:80/", UriScheme::Https, "h", 80, "/", "", "h:80"},
    {"h/a", UriScheme::Http, "h", 80, "/a", "", "h"},
    {"ftp://h/", UriScheme::Https, "h", 443, "/", "", "h"},
    {"http://h/p:1", UriScheme::Http, "h", 80, "/p:1", "", "h"},
    {"http://h:/p", UriScheme::Http, "h", 0, "/p", "", "h:0"},
    {"http://h?x=1", UriScheme::Http, "h", 80, "/", "?x=1", "h"},
    {"http://h?x=1/y", UriScheme::Http, "h", 80, "/", "?x=1/y", "h"},
    {"http://h", UriScheme::Http, "h", 80, "/", "", "h"},
    {"HTTP://Gw.Example/A", UriScheme::Http, "Gw.Example", 80, "/A", "", "Gw.Example"},
    {"http://h:65537/", UriScheme::Http, "h", 1, "/", "", "h:1"},
    {"http://h:99999999999999999999/", UriScheme::Http, "h", 65535, "/", "", "h:65535"},
    {"http://u@h:81/a#f", UriScheme::Http, "u@h", 81, "/a#f", "", "u@h:81"},
    {"http://h/a?b=1?c", UriScheme::Http, "h", 80, "/a", "?b=1?c", "h"},
};

TEST(SigningUriParse, TakesUrlsApartAsTheGatewayDoes) {
  for (const auto& c : kUrls) {
    const SigningUri uri(c.url);
    EXPECT_EQ(uri.scheme, c.scheme) << c.url;
    EXPECT_EQ(uri.host, c.host) << c.url;
    EXPECT_EQ(uri.port, c.port) << c.url;
    EXPECT_EQ(uri.path, c.path) << c.url;
    EXPECT_EQ(uri.query, c.query) << c.url;
    // Constructing the request is enough to set the host header; no signing step is involved.
    const SigningRequest request(uri, SigningMethod::Post);
    EXPECT_EQ(request.header("host"), c.hostHeader) << c.url;
  }
}

TEST(SigningUriQuery, KeepsFirstOccurrenceByteForByte) {
  const SigningUri uri("http://h/?b=2&a=%20x&b=3&c&&d=e=f");
  // The empty piece in "&&" becomes an empty name, "c" without an equals sign takes its own name
  // as value, and "d=e=f" splits at the first equals sign only.
  const std::map<std::string, std::string> expected = {
      {"", ""}, {"a", "%20x"}, {"b", "2"}, {"c", "c"}, {"d", "e=f"}};
  EXPECT_EQ(uri.queryParameters(), expected);
  EXPECT_TRUE(SigningUri("http://h/").queryParameters().empty());
}

struct QueryCase {
  const char* query;
  const char* normalized;
  const char* line;
};

// With an equals sign somewhere, parameters are sorted by byte value and later duplicates dropped:
// "?b=2&a=1&b=3" becomes "?a=1&b=2". Without one, the query keeps its order and the line gains a
// single "=" at its end, except that a bare "?" gives an empty line.
const QueryCase kQueries[] = {
    {"?b=2&a=1&b=3", "?a=1&b=2", "a=1&b=2"},
    {"?b&a=1", "?a=1&b=b", "a=1&b=b"},
    {"?a", "?a", "a="},
    {"?b&a", "?b&a", "b&a="},
    {"?", "?", ""},
    {"", "", ""},
    {"?a=1&&b=2", "?=&a=1&b=2", "=&a=1&b=2"},
    {"?v=%20~x", "?v=%20~x", "v=%20~x"},
    {"?B=1&a=2", "?B=1&a=2", "B=1&a=2"},
};

TEST(SigningUriQuery, NormalisesAndFormsTheQueryLine) {
  for (const auto& c : kQueries) {
    SigningUri uri("http://h/p");
    uri.query = c.query;
    uri.normalizeQuery();
    EXPECT_EQ(uri.query, c.normalized) << c.query;

    // The raw query is put back because canonicalRequestHead must normalise it by itself; the last
    // check shows that it changes the request it is given.
    uri.query = c.query;
    SigningRequest request(uri, SigningMethod::Post);
    EXPECT_EQ(nimbo_signer::canonicalRequestHead(request),
              std::string("POST\n/p\n") + c.line + "\n")
        << c.query;
    EXPECT_EQ(request.uri.query, c.normalized) << c.query;
  }
}

TEST(CanonicalRequestHead, NamesMethodAndEncodesPath) {
  SigningRequest request(SigningUri("http://h/api/view/42"), SigningMethod::Get);
  // A request without a query still has its query line, left empty, hence the two newlines at the
  // end.
  EXPECT_EQ(nimbo_signer::canonicalRequestHead(request), "GET\n/api/view/42\n\n");
}

}  // namespace
