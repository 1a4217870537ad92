#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "signer/SecretText.h"

namespace nimbo_signer {

// The key pair a request is signed with. The secret access key only feeds
// the signing-key derivation; it is never sent or printed, and every copy
// wipes it when it goes or is replaced (SecretText).
struct NimboCredentials {
  NimboCredentials() = default;
  NimboCredentials(std::string accessKeyId, std::string_view secretAccessKey)
      : accessKeyId(std::move(accessKeyId)), secretAccessKey(secretAccessKey) {}

  std::string accessKeyId;
  SecretText secretAccessKey;
};

}  // namespace nimbo_signer
