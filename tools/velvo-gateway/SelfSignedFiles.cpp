/*
 * Builds a short-lived certificate authority and a server certificate with OpenSSL, then writes
 * three PEM files. Both certificates are completed and signed in memory before the first file is
 * replaced, so a failure in OpenSSL leaves existing files as they were. The helpers report failure
 * by a null pointer or false, and makeSelfSignedFiles turns that into an error text.
 */
#include "SelfSignedFiles.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "NewFile.h"

namespace velvo_gateway {
namespace {

// OpenSSL objects must be released by OpenSSL's own functions, not by delete; with these deleters
// every early return frees them.
struct X509Free {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Certificate = std::unique_ptr<X509, X509Free>;
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

// 2,592,000 seconds; the L makes the product a long, the type X509_gmtime_adj takes.
constexpr long kValidSeconds = 30L * 24 * 60 * 60;

// OpenSSL parses the value text against the context: "hash" is computed from the subject's public
// key, and "keyid" is copied from the issuer's subject key identifier, so the issuer must already
// carry one.
bool addExtension(X509* issuer, X509* subject, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, subject, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (extension == nullptr) return false;
  // X509_add_ext stores a copy, so the extension is freed here whether or not it was added; -1
  // appends it.
  const bool added = X509_add_ext(subject, extension, -1) == 1;
  X509_EXTENSION_free(extension);
  return added;
}

// A certificate named `commonName` for `key`, with a random serial and
// kValidSeconds of validity; issuer, extensions and signature still to come.
Certificate newCertificate(EVP_PKEY* key, const char* commonName) {
  Certificate made(X509_new());
  // Version numbers count from zero: 2 means X.509 v3, the version that allows extensions.
  if (made == nullptr || X509_set_version(made.get(), 2) != 1) return nullptr;
  BIGNUM* serial = BN_new();
  // The number is copied into the certificate's own serial field, so the BIGNUM is freed on
  // success and failure alike; BN_free accepts null.
  const bool numbered = serial != nullptr && BN_rand(serial, 64, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1 &&
                        BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(made.get())) != nullptr;
  BN_free(serial);
  // Validity starts a minute in the past, so a client whose clock runs slightly behind does not
  // find the certificate not yet valid.
  if (!numbered || X509_gmtime_adj(X509_getm_notBefore(made.get()), -60) == nullptr ||
      X509_gmtime_adj(X509_getm_notAfter(made.get()), kValidSeconds) == nullptr ||
      X509_set_pubkey(made.get(), key) != 1 ||
      X509_NAME_add_entry_by_txt(X509_get_subject_name(made.get()), "CN", MBSTRING_UTF8,
                                 reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0) != 1) {
    return nullptr;
  }
  return made;
}

// Writes `write`'s PEM output to `path`, readable by its owner alone when
// `ownerOnly`, replacing the file.
template <typename Write>
bool writePem(const std::string& path, bool ownerOnly, Write write, std::string& error) {
  // Removed first, so a file of the name made by someone else, or a link,
  // is never written through.
  std::string reason;
  if (!removeFile(path, reason)) {
    error = path + ": " + reason;
    return false;
  }
  std::FILE* file = createNewFile(path, ownerOnly, reason);
  if (file == nullptr) {
    error = path + ": " + reason;
    return false;
  }
  const bool written = write(file) == 1;
  // fclose stands first so that the file is closed even after a failed write. Its result counts
  // too, since buffered bytes may reach the disk only then.
  if (std::fclose(file) != 0 || !written) {
    error = path + ": cannot be written";
    return false;
  }
  return true;
}

}  // namespace

bool makeSelfSignedFiles(const std::string& folder, SelfSignedFiles& files, std::string& error) {
  std::error_code made;
  std::filesystem::create_directories(folder, made);
  // The error code is tested, not the returned bool, because that is also false when the folder
  // already exists.
  if (made) {
    error = folder + ": " + made.message();
    return false;
  }
  const Key caKey(EVP_EC_gen("P-256"));
  const Key serverKey(EVP_EC_gen("P-256"));
  if (caKey == nullptr || serverKey == nullptr) {
    error = "no key could be made";
    return false;
  }
  Certificate ca = newCertificate(caKey.get(), "velvo-gateway sandbox CA");
  Certificate server = newCertificate(serverKey.get(), "localhost");
  // The order matters. The CA gets its subject name and key identifier before the server
  // certificate copies them, and each X509_sign comes last because the signature covers everything
  // set before it. X509_sign returns the signature's length, hence > 0 where the other calls are
  // compared with 1.
  const bool built =
      ca != nullptr && server != nullptr &&
      X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get())) == 1 &&
      addExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0") &&
      addExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign") &&
      addExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash") &&
      X509_sign(ca.get(), caKey.get(), EVP_sha256()) > 0 &&
      X509_set_issuer_name(server.get(), X509_get_subject_name(ca.get())) == 1 &&
      addExtension(ca.get(), server.get(), NID_basic_constraints, "critical,CA:FALSE") &&
      addExtension(ca.get(), server.get(), NID_key_usage, "critical,digitalSignature") &&
      addExtension(ca.get(), server.get(), NID_ext_key_usage, "serverAuth") &&
      addExtension(ca.get(), server.get(), NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1") &&
      addExtension(ca.get(), server.get(), NID_authority_key_identifier, "keyid:always") &&
      X509_sign(server.get(), caKey.get(), EVP_sha256()) > 0;
  if (!built) {
    error = "the certificates could not be made";
    return false;
  }
  const std::filesystem::path root(folder);
  SelfSignedFiles paths{(root / "ca.pem").string(), (root / "server.pem").string(),
                        (root / "server.key").string()};
  // Stops at the first file that fails, with its reason in error; files written before it stay in
  // the folder.
  const bool written =
      writePem(paths.caFile, false, [&](std::FILE* out) { return PEM_write_X509(out, ca.get()); }, error) &&
      writePem(paths.certificateFile, false, [&](std::FILE* out) { return PEM_write_X509(out, server.get()); },
               error) &&
      writePem(paths.keyFile, true,
               [&](std::FILE* out) {
                 // No cipher and no password: the key is stored unencrypted so the server can load
                 // it without a prompt, which is why this file is the owner-only one.
                 return PEM_write_PrivateKey(out, serverKey.get(), nullptr, nullptr, 0, nullptr, nullptr);
               },
               error);
  if (!written) return false;
  // Assigned only after all three writes, so on failure the caller's paths are unchanged.
  files = paths;
  return true;
}

}  // namespace velvo_gateway
