#pragma once

#include <string>

namespace velvo_gateway {

// The PEM files of a TLS setup made for one run of the sandbox.
struct SelfSignedFiles {
  std::string caFile;           // the CA certificate a client trusts
  std::string certificateFile;  // the server's certificate, issued by that CA
  std::string keyFile;          // the server's private key, readable by its owner only
};

// Makes a certificate authority of its own (a fresh P-256 key, valid for 30
// days) and a server certificate it issues for "localhost" and 127.0.0.1,
// and writes them to `folder` (made if missing) as ca.pem, server.pem and
// server.key, replacing files of those names. The CA's key is never
// written: nothing else can be issued in its name. Returns the paths, or
// false with `error` saying why.
bool makeSelfSignedFiles(const std::string& folder, SelfSignedFiles& files, std::string& error);

}  // namespace velvo_gateway
