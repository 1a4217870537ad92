#include "http/CurlTrace.h"

#include <cstddef>

#include "base/AsciiCase.h"
#include "platform/Log.h"

namespace HttpUtils {
namespace {

bool hiddenHeader(std::string_view name) {
  const std::string lower = velvo::base::asciiLower(std::string(name));
  return lower == "authorization" || lower == "proxy-authorization" || lower == "cookie" ||
         lower == "set-cookie";
}

int onTrace(CURL*, curl_infotype type, char* data, std::size_t size, void* area) {
  const char* mark = nullptr;
  switch (type) {
    case CURLINFO_TEXT: mark = "* "; break;
    case CURLINFO_HEADER_OUT: mark = "> "; break;
    case CURLINFO_HEADER_IN: mark = "< "; break;
    default: return 0;  // bodies and TLS records are not traced
  }
  try {
    // A head may come as one piece of several lines.
    const std::string_view text(data, size);
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      const std::string line = redactTraceLine(text.substr(start, end - start));
      if (!line.empty()) {
        velvo_platform::logLine(LogLevel::Debug, static_cast<const char*>(area), mark + line);
      }
      start = end + 1;
    }
  } catch (...) {
    // Out of memory: the trace line is lost, the transfer goes on.
  }
  return 0;
}

}  // namespace

std::string redactTraceLine(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  const std::size_t colon = line.find(':');
  if (colon != std::string_view::npos && line.find(' ') > colon && hiddenHeader(line.substr(0, colon))) {
    return std::string(line.substr(0, colon)) + ": [removed]";
  }
  // libcurl's notes of an HTTP/2 request give each header in brackets
  // ("[authorization: ...]"): such a header's value goes with the rest of
  // the line, since it may hold a bracket itself.
  for (std::size_t open = line.find('['); open != std::string_view::npos; open = line.find('[', open + 1)) {
    const std::size_t nameEnd = line.find(':', open + 1);
    if (nameEnd == std::string_view::npos) break;
    const std::string_view name = line.substr(open + 1, nameEnd - open - 1);
    if (name.find_first_of(" []") == std::string_view::npos && hiddenHeader(name)) {
      return redactTraceLine(line.substr(0, open)) + "[" + std::string(name) + ": [removed]]";
    }
  }
  std::string out;
  out.reserve(line.size());
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t query = line.find('?', at);
    if (query == std::string_view::npos) {
      out.append(line.substr(at));
      break;
    }
    out.append(line.substr(at, query - at));
    out += "?[removed]";
    const std::size_t space = line.find(' ', query);
    if (space == std::string_view::npos) break;
    at = space;
  }
  return out;
}

std::string siteOf(const std::string& url) {
  const std::size_t scheme = url.find("://");
  const std::size_t start = scheme == std::string::npos ? 0 : scheme + 3;
  return url.substr(0, url.find_first_of("/?#", start));
}

void traceWhenDebugging(CurlOptions& options, const char* area) {
  if (!velvo_platform::logEnabled(LogLevel::Debug)) return;
  options.set(CURLOPT_DEBUGFUNCTION, &onTrace);
  options.set(CURLOPT_DEBUGDATA, const_cast<void*>(static_cast<const void*>(area)));
  options.set(CURLOPT_VERBOSE, 1L);
}

}  // namespace HttpUtils
