#include "gateway/CaFileCheck.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>
#include <memory>

#include "gateway/FileText.h"
#include "platform/SmallFileRead.h"
#include "signer/CryptoAlgorithms.h"

namespace nimbo_signer {
namespace {

struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};

// Whether libcrypto reads a PEM certificate from `text`: the first one
// found is enough.
bool holdsCertificate(std::string_view text) {
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return false;
  const std::unique_ptr<BIO, BioFree> bio(
      BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
  if (!bio) return false;
  X509* certificate = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr);
  X509_free(certificate);
  // A read that found none leaves an error on this thread's queue.
  ERR_clear_error();
  return certificate != nullptr;
}

// Bytes of the file's start read first: a bundle's first certificate and
// any text before it, as bundles are written.
constexpr std::size_t kStartBytes = 64 * 1024;

}  // namespace

std::optional<std::string> caFileRefusal(const std::string& path) {
  using velvo_platform::SmallFileError;
  const velvo_platform::SmallFileRead opened = velvo_platform::readSmallFileStart(path, nullptr, 0);
  if (opened.error != SmallFileError::None) return smallFileReason(opened.error, kCaFileLimit);
  if (opened.fileBytes > kCaFileLimit) return smallFileReason(SmallFileError::TooLarge, kCaFileLimit);
  if (opened.fileBytes == 0) return std::string("empty");
  // libcrypto is set up as the signer sets it up (on Windows: no
  // configuration file) before this first use of it, if it is the first.
  sha256Algorithm();
  // The start alone is read and parsed up to its first certificate; the
  // whole store is read later, off the host's thread, by the transport.
  std::string start(static_cast<std::size_t>(std::min<std::uint64_t>(opened.fileBytes, kStartBytes)), '\0');
  const velvo_platform::SmallFileRead read = velvo_platform::readSmallFileStart(path, start.data(), start.size());
  if (read.error != SmallFileError::None) return smallFileReason(read.error, kCaFileLimit);
  start.resize(read.length);
  if (holdsCertificate(start)) return std::nullopt;
  if (read.length >= read.fileBytes) return std::string("holds no PEM certificate");
  // A long text before the first certificate: the whole file, then.
  const FileText file = readFileText(path, kCaFileLimit);
  if (!file.error.empty()) return file.error;
  if (!holdsCertificate(file.text.view())) return std::string("holds no PEM certificate");
  return std::nullopt;
}

}  // namespace nimbo_signer
