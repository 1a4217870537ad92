#include "http/TlsVerification.h"

#include <curl/curl.h>
#include <openssl/ssl.h>

#include "http/TrustSource.h"

namespace HttpUtils {
namespace {

// libcurl's SSL context callback, called on the transfer's thread for each
// new TLS connection, after libcurl's own setup (which read no roots):
// hands the connection the source's shared store.
CURLcode useSharedRoots(CURL*, void* context, void* source) {
  X509_STORE* roots = static_cast<TrustSource*>(source)->roots();
  if (roots == nullptr) return CURLE_SSL_CACERT_BADFILE;
  // Takes over the reference roots() took for us.
  SSL_CTX_set_cert_store(static_cast<SSL_CTX*>(context), roots);
  return CURLE_OK;
}

}  // namespace

PeerTrust::PeerTrust(const std::string& caFile) : held(TrustSource::current(caFile)) {}

PeerTrust::~PeerTrust() = default;

void requireVerifiedPeer(CurlOptions& options, const PeerTrust& trust) {
  TrustSource* source = trust.source();
  if (source == nullptr) {
    options.fail(CURLE_OUT_OF_MEMORY);
    return;
  }
  options.set(CURLOPT_SSL_VERIFYPEER, 1L);
  options.set(CURLOPT_SSL_VERIFYHOST, 2L);
  // libcurl reads no bundle or folder of its own for each connection: the
  // callback gives it the store read once.
  options.set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
  options.set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  // libcurl sets up its own store after the callback, and with its CA
  // cache on it would put a handle's first store back over the one the
  // callback gives a later connection, which may be another source's.
  options.set(CURLOPT_CA_CACHE_TIMEOUT, 0L);
  options.set(CURLOPT_SSL_CTX_FUNCTION, &useSharedRoots);
  options.set(CURLOPT_SSL_CTX_DATA, static_cast<void*>(source));
  if (source->sessions() != nullptr) options.set(CURLOPT_SHARE, source->sessions());
  // X25519 first: its key exchange costs a fraction of P-384's, which some
  // OpenSSL builds would offer first; the others stay for peers without it.
  options.set(CURLOPT_SSL_EC_CURVES, kKeyExchangeGroups);
}

}  // namespace HttpUtils
