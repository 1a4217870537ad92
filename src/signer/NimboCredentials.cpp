/*
 * Wipes the secret access key's bytes when credentials are destroyed.
 */
#include "signer/NimboCredentials.h"

#include <openssl/crypto.h>

namespace nimbo_signer {

NimboCredentials::~NimboCredentials() {
  OPENSSL_cleanse(secretAccessKey.data(), secretAccessKey.size());
}

}  // namespace nimbo_signer
