#pragma once

#include <string>
#include <string_view>

#include "http/CurlOptions.h"

namespace HttpUtils {

// libcurl's own trace of a transfer (its notes and the request and answer
// heads, never the bodies) as debug lines of the log under `area` (a
// static text), set on the transfer only while the log wants debug lines:
// otherwise nothing is set and the transfer pays nothing. Every line passes
// redactTraceLine first.
void traceWhenDebugging(CurlOptions& options, const char* area);

// A line of a head or of libcurl's notes with what must not be logged
// removed: the value of an Authorization, Proxy-Authorization, Cookie or
// Set-Cookie header becomes "[removed]" (also where a note of libcurl's
// gives the header in brackets, as for HTTP/2, with all that follows it
// on the line), and a query ("?..." up to the
// next space) "?[removed]", since a download address may carry a
// signature in it. Line ends are dropped.
std::string redactTraceLine(std::string_view line);

// The scheme, host and port of `url` ("https://host:8443"), for a log
// line: never its path or query.
std::string siteOf(const std::string& url);

}  // namespace HttpUtils
