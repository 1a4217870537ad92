#pragma once

#include <memory>
#include <string>

#include "http/CurlOptions.h"

namespace HttpUtils {

class TrustSource;

// The roots one transfer verifies its peers against, and the TLS sessions
// it may resume: those of `caFile`, a PEM bundle trusted instead of the
// system's roots, or of the system when it is empty (see TrustSource).
// Holds the source for the whole transfer, so it must outlive
// curl_easy_perform. One thread.
class PeerTrust {
 public:
  explicit PeerTrust(const std::string& caFile);
  ~PeerTrust();
  PeerTrust(const PeerTrust&) = delete;
  PeerTrust& operator=(const PeerTrust&) = delete;

  TrustSource* source() const { return held.get(); }

 private:
  std::shared_ptr<TrustSource> held;
};

// The key exchange groups a TLS connection offers, in order of preference
// (OpenSSL's names; the Debian and the Windows builds know each of them).
inline constexpr const char* kKeyExchangeGroups = "X25519:P-256:P-384:P-521:X448";

// Sets the TLS rules every transfer follows: the peer's certificate chain
// and its host name are verified, never skipped, against the roots of
// `trust`, which each new connection takes as one shared store instead of
// reading a bundle of its own; sessions are shared with every transfer of
// the same trust, so a new connection resumes rather than handshakes. A
// connection whose roots cannot be read (a missing, unreadable or empty CA
// file) fails with CURLE_SSL_CACERT_BADFILE before anything is sent. A
// refused option is kept in `options`.
void requireVerifiedPeer(CurlOptions& options, const PeerTrust& trust);

}  // namespace HttpUtils
