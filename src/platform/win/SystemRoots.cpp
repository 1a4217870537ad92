#include "platform/SystemRoots.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <wincrypt.h>

#include <new>

namespace velvo_platform {
namespace {

constexpr DWORD kNotFound = static_cast<DWORD>(CRYPT_E_NOT_FOUND);

// True when `certificate` may vouch for a server: it names no enhanced key
// usage at all (any use), or server authentication among them.
bool fitForServers(PCCERT_CONTEXT certificate) {
  DWORD size = 0;
  if (!CertGetEnhancedKeyUsage(certificate, 0, nullptr, &size)) {
    // No usage property or extension: not restricted.
    return GetLastError() == kNotFound;
  }
  std::vector<unsigned char> buffer(size);
  auto* usage = reinterpret_cast<PCERT_ENHKEY_USAGE>(buffer.data());
  SetLastError(0);
  if (!CertGetEnhancedKeyUsage(certificate, 0, usage, &size)) return false;
  if (usage->cUsageIdentifier == 0) {
    // An empty list means every use, unless the certificate is good for
    // none (then the call says so through CRYPT_E_NOT_FOUND).
    return GetLastError() == kNotFound;
  }
  for (DWORD i = 0; i < usage->cUsageIdentifier; ++i) {
    if (lstrcmpA(usage->rgpszUsageIdentifier[i], szOID_PKIX_KP_SERVER_AUTH) == 0) return true;
  }
  return false;
}

}  // namespace

std::optional<std::vector<std::string>> systemRootCertificates() {
  HCERTSTORE store = CertOpenSystemStoreW(0, L"ROOT");
  if (store == nullptr) return std::nullopt;
  std::optional<std::vector<std::string>> roots;
  PCCERT_CONTEXT certificate = nullptr;
  try {
    roots.emplace();
    // Each call frees the previous context and returns the next one.
    while ((certificate = CertEnumCertificatesInStore(store, certificate)) != nullptr) {
      if (certificate->dwCertEncodingType != X509_ASN_ENCODING || !fitForServers(certificate)) continue;
      roots->emplace_back(reinterpret_cast<const char*>(certificate->pbCertEncoded),
                          certificate->cbCertEncoded);
    }
  } catch (const std::bad_alloc&) {
    roots.reset();
    if (certificate != nullptr) CertFreeCertificateContext(certificate);
  }
  CertCloseStore(store, 0);
  return roots;
}

}  // namespace velvo_platform
