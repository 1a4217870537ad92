#pragma once

namespace nimbo_signer {

// The scheme of a signed URL.
enum class UriScheme : int { Http = 0, Https = 1 };

}  // namespace nimbo_signer
