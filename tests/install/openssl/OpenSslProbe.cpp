// Runs one use the library makes of OpenSSL, in a process of its own:
// OpenSSL reads a configuration file at most once per process, on first use,
// so each use is tried in a fresh one.
//   velvo_openssl_probe digest          one SHA-256 through the signer
//   velvo_openssl_probe mac             one HMAC-SHA256 through the signer
//   velvo_openssl_probe digest-lookup   the digest, then a lookup of a name
//                                       outside libcrypto's own tables (on
//                                       which it loads a configuration
//                                       unless told it never will)
//   velvo_openssl_probe transfer URL    one JSON request through libcurl
//   velvo_openssl_probe load-config     asks libcrypto to load its default
//                                       configuration file, as a program may
// Exit status 0 once the use ran, whatever its outcome; 2 for bad usage.
#include <openssl/crypto.h>
#include <openssl/objects.h>

#include <string>

#include "http/HttpRequest.h"
#include "signer/Sha256.h"
#include "signer/Sha256HMAC.h"

int main(int argc, char** argv) {
  const std::string use = argc > 1 ? argv[1] : "";
  if ((use == "digest" || use == "digest-lookup") && argc == 2) {
    nimbo_signer::Sha256().digestHex("planted configuration");
    if (use == "digest-lookup") OBJ_sn2nid("velvo-no-such-name");
    return 0;
  }
  if (use == "mac" && argc == 2) {
    nimbo_signer::Sha256HMAC().mac("planted configuration", "key");
    return 0;
  }
  if (use == "transfer" && argc == 3) {
    HttpUtils::HttpRequest request(argv[2], HttpUtils::Post);
    request.perform([](bool, int, const std::string&) {});
    return 0;
  }
  if (use == "load-config" && argc == 2) {
    OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr);
    return 0;
  }
  return 2;
}
