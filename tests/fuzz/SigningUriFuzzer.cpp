// URL and header bytes into the signer's canonical forms. Beyond surviving
// any input, the parse and the canonical texts must keep their shape: a
// path that starts with "/", a query that is empty or starts with "?", an
// encoded path of unreserved characters, escapes and "/", a query and a
// header set that a second normalisation leaves as they are.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "FuzzCheck.h"
#include "signer/CanonicalHeaders.h"
#include "signer/CanonicalRequestHead.h"
#include "signer/SigningRequest.h"
#include "signer/SigningUri.h"

namespace {

bool isEncodedPathByte(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~' || c == '%' || c == '/';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string url = input.ConsumeRandomLengthString(512);

  nimbo_signer::SigningUri uri(url);
  VELVO_FUZZ_CHECK(!uri.path.empty() && uri.path[0] == '/');
  VELVO_FUZZ_CHECK(uri.query.empty() || uri.query[0] == '?');
  VELVO_FUZZ_CHECK(uri.host.size() <= url.size());

  nimbo_signer::SigningRequest request(uri, nimbo_signer::SigningMethod::Post);
  while (input.remaining_bytes() > 0) {
    const std::string name = input.ConsumeRandomLengthString(64);
    const std::string value = input.ConsumeRandomLengthString(256);
    request.setHeader(name.c_str(), value);
  }

  const std::string head = nimbo_signer::canonicalRequestHead(request);
  VELVO_FUZZ_CHECK(head.rfind("POST\n", 0) == 0);
  VELVO_FUZZ_CHECK(!head.empty() && head.back() == '\n');
  const std::size_t pathEnd = head.find('\n', 5);
  VELVO_FUZZ_CHECK(pathEnd != std::string::npos && pathEnd > 5 && head[5] == '/');
  for (std::size_t i = 5; i < pathEnd; ++i) {
    VELVO_FUZZ_CHECK(isEncodedPathByte(static_cast<unsigned char>(head[i])));
  }

  const std::string normalized = request.uri.query;
  request.uri.normalizeQuery();
  VELVO_FUZZ_CHECK(request.uri.query == normalized);

  const std::map<std::string, std::string> canonical = nimbo_signer::canonicalHeaders(request.headers);
  VELVO_FUZZ_CHECK(canonical.size() <= request.headers.size());
  VELVO_FUZZ_CHECK(nimbo_signer::canonicalHeaders(canonical) == canonical);
  for (const auto& [name, value] : canonical) {
    VELVO_FUZZ_CHECK(value.find('\n') == std::string::npos);
    VELVO_FUZZ_CHECK(value.find("  ") == std::string::npos);
  }
  return 0;
}
