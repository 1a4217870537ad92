#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdlib>

namespace velvo_test {

// A fresh P-256 key and a self-signed certificate for 127.0.0.1 (common
// name and IP subject alternative name), valid for one day. No client trusts
// it, which is the point: verification must refuse it. Aborts when OpenSSL
// cannot build it.
class SelfSignedCertificate {
 public:
  SelfSignedCertificate() {
    key = EVP_EC_gen("P-256");
    cert = X509_new();
    if (key == nullptr || cert == nullptr) std::abort();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 60 * 60);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1");
    if (san == nullptr || X509_add_ext(cert, san, -1) != 1) std::abort();
    X509_EXTENSION_free(san);
    if (X509_sign(cert, key, EVP_sha256()) == 0) std::abort();
  }
  SelfSignedCertificate(const SelfSignedCertificate&) = delete;
  SelfSignedCertificate& operator=(const SelfSignedCertificate&) = delete;
  ~SelfSignedCertificate() {
    X509_free(cert);
    EVP_PKEY_free(key);
  }

  X509* certificate() const { return cert; }
  EVP_PKEY* privateKey() const { return key; }

 private:
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
};

}  // namespace velvo_test
