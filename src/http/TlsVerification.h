#pragma once

#include "http/CurlOptions.h"

namespace HttpUtils {

// Sets the TLS rules every transfer follows: the peer's certificate chain
// and its host name are verified, never skipped. The roots come from the
// system: on Windows its certificate store (libcurl over OpenSSL reads it
// only when asked, and has no CA bundle there), elsewhere the CA bundle
// libcurl was built with. A refused option is kept in `options`.
void requireVerifiedPeer(CurlOptions& options);

}  // namespace HttpUtils
