#pragma once

#include <string>
#include <utility>

namespace nimbo_signer {

// The key pair a request is signed with. The secret access key only feeds
// the signing-key derivation; it is never sent or printed. Each copy wipes
// its secret when it goes.
struct NimboCredentials {
  NimboCredentials() = default;
  NimboCredentials(std::string accessKeyId, std::string secretAccessKey)
      : accessKeyId(std::move(accessKeyId)), secretAccessKey(std::move(secretAccessKey)) {}
  NimboCredentials(const NimboCredentials&) = default;
  NimboCredentials& operator=(const NimboCredentials&) = default;
  ~NimboCredentials();

  std::string accessKeyId;
  std::string secretAccessKey;
};

}  // namespace nimbo_signer
