#pragma once

#include <string>
#include <utility>

#include "signer/SecretText.h"

namespace nimbo_signer {

// The key pair a request is signed with. The secret access key only feeds
// the signing-key derivation; it is never sent or printed, and every copy
// wipes it when it goes or is replaced (SecretText).
struct NimboCredentials {
  NimboCredentials() = default;
  NimboCredentials(std::string accessKeyId, SecretText secretAccessKey)
      : accessKeyId(std::move(accessKeyId)), secretAccessKey(std::move(secretAccessKey)) {}

  std::string accessKeyId;
  SecretText secretAccessKey;
};

}  // namespace nimbo_signer
