#pragma once

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace velvo_test {

struct X509Free {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

// A server certificate and its private key.
struct IssuedCertificate {
  std::unique_ptr<X509, X509Free> certificate;
  std::unique_ptr<EVP_PKEY, KeyFree> key;
};

// A certificate authority of one test, named `commonName`: a fresh P-256
// key and a self-signed CA certificate with a random serial number, valid
// for one day (or one of an intermediate authority, issued by another). It
// issues server certificates for one DNS name each. Who trusts it is the test's
// choice. Aborts when OpenSSL cannot build a certificate.
class TestCertificateAuthority {
 public:
  explicit TestCertificateAuthority(const std::string& commonName) : self(makeCertificate()) {
    setName(self.certificate.get(), commonName);
    X509_set_issuer_name(self.certificate.get(), X509_get_subject_name(self.certificate.get()));
    addExtension(self.certificate.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(self.certificate.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(self.certificate.get(), NID_subject_key_identifier, "hash");
    sign(self.certificate.get());
  }
  // An intermediate authority named `commonName`, its certificate issued
  // by `issuer` (a CA certificate, not self-signed, with a key of its own).
  TestCertificateAuthority(const std::string& commonName, const TestCertificateAuthority& issuer)
      : self(makeCertificate()) {
    setName(self.certificate.get(), commonName);
    X509_set_issuer_name(self.certificate.get(), X509_get_subject_name(issuer.certificate()));
    addExtension(self.certificate.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(self.certificate.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(self.certificate.get(), NID_subject_key_identifier, "hash");
    issuer.sign(self.certificate.get());
  }
  TestCertificateAuthority(const TestCertificateAuthority&) = delete;
  TestCertificateAuthority& operator=(const TestCertificateAuthority&) = delete;

  X509* certificate() const { return self.certificate.get(); }

  // The CA certificate in DER, as a certificate store takes it.
  std::vector<unsigned char> der() const {
    const int size = i2d_X509(self.certificate.get(), nullptr);
    if (size <= 0) std::abort();
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
    unsigned char* out = bytes.data();
    if (i2d_X509(self.certificate.get(), &out) != size) std::abort();
    return bytes;
  }

  // The CA certificate in PEM, as a CA file holds it.
  std::string pem() const {
    BIO* out = BIO_new(BIO_s_mem());
    if (out == nullptr || PEM_write_bio_X509(out, self.certificate.get()) != 1) std::abort();
    char* text = nullptr;
    const long size = BIO_get_mem_data(out, &text);
    std::string result(text, static_cast<std::size_t>(size));
    BIO_free(out);
    return result;
  }

  // A server certificate for `dnsName` (common name and subject alternative
  // name), signed by this authority.
  IssuedCertificate issue(const std::string& dnsName) const {
    IssuedCertificate issued = makeCertificate();
    setName(issued.certificate.get(), dnsName);
    X509_set_issuer_name(issued.certificate.get(), X509_get_subject_name(self.certificate.get()));
    addExtension(issued.certificate.get(), NID_basic_constraints, "critical,CA:FALSE");
    addExtension(issued.certificate.get(), NID_key_usage, "critical,digitalSignature");
    addExtension(issued.certificate.get(), NID_ext_key_usage, "serverAuth");
    addExtension(issued.certificate.get(), NID_subject_alt_name, ("DNS:" + dnsName).c_str());
    sign(issued.certificate.get());
    return issued;
  }

 private:
  // A certificate with a fresh key, a random serial and one day of validity;
  // names and extensions still to come.
  static IssuedCertificate makeCertificate() {
    IssuedCertificate made{std::unique_ptr<X509, X509Free>(X509_new()),
                           std::unique_ptr<EVP_PKEY, KeyFree>(EVP_EC_gen("P-256"))};
    X509* cert = made.certificate.get();
    if (cert == nullptr || made.key == nullptr) std::abort();
    X509_set_version(cert, 2);
    BIGNUM* serial = BN_new();
    if (serial == nullptr || BN_rand(serial, 64, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1 ||
        BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(cert)) == nullptr) {
      std::abort();
    }
    BN_free(serial);
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 60 * 60);
    X509_set_pubkey(cert, made.key.get());
    return made;
  }

  static void setName(X509* cert, const std::string& commonName) {
    X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
  }

  void addExtension(X509* cert, int nid, const char* value) const {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, self.certificate.get(), cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (extension == nullptr || X509_add_ext(cert, extension, -1) != 1) std::abort();
    X509_EXTENSION_free(extension);
  }

  void sign(X509* cert) const {
    if (X509_sign(cert, self.key.get(), EVP_sha256()) == 0) std::abort();
  }

  IssuedCertificate self;
};

}  // namespace velvo_test
