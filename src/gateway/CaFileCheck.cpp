#include "gateway/CaFileCheck.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <limits>
#include <memory>

#include "gateway/FileText.h"
#include "signer/CryptoAlgorithms.h"

namespace nimbo_signer {
namespace {

struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};

// How many PEM certificates libcrypto reads from the start of `text`.
int certificateCount(const SecretText& text) {
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return 0;
  const std::unique_ptr<BIO, BioFree> bio(
      BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
  if (!bio) return 0;
  int count = 0;
  while (X509* certificate = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
    X509_free(certificate);
    ++count;
  }
  // The read that ended the loop leaves an error on this thread's queue.
  ERR_clear_error();
  return count;
}

}  // namespace

std::optional<std::string> caFileRefusal(const std::string& path) {
  const FileText file = readFileText(path, kCaFileLimit);
  if (!file.error.empty()) return file.error;
  // libcrypto is set up as the signer sets it up (on Windows: no
  // configuration file) before this first use of it, if it is the first.
  sha256Algorithm();
  if (certificateCount(file.text) == 0) return std::string("holds no PEM certificate");
  return std::nullopt;
}

}  // namespace nimbo_signer
