#pragma once

// Windows only: the system's certificate store.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <wincrypt.h>

#include <cstdlib>
#include <vector>

namespace velvo_test {

// Adds a certificate (DER) to the current user's root store, the roots that
// CertOpenSystemStore(0, "ROOT") lists, for the life of the object, and
// deletes it from there again. Other processes see it too while it is
// there. Meant for a private Wine prefix: Windows itself asks the user
// before a root is added. Aborts when the store cannot be opened or refuses
// the certificate.
class TrustedRootCertificate {
 public:
  explicit TrustedRootCertificate(const std::vector<unsigned char>& der) {
    certificate = CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()));
    if (certificate == nullptr) std::abort();
    const StoreLock lock;
    HCERTSTORE store = openRootStore();
    const BOOL added = CertAddCertificateContextToStore(store, certificate, CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    // The change reaches the registry, and other handles of the store,
    // when this handle closes.
    const BOOL closed = CertCloseStore(store, 0);
    if (!added || !closed) std::abort();
  }
  TrustedRootCertificate(const TrustedRootCertificate&) = delete;
  TrustedRootCertificate& operator=(const TrustedRootCertificate&) = delete;
  ~TrustedRootCertificate() {
    const StoreLock lock;
    HCERTSTORE store = openRootStore();
    PCCERT_CONTEXT entry =
        CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, certificate, nullptr);
    // Deleting frees the found context.
    if (entry != nullptr) CertDeleteCertificateFromStore(entry);
    CertCloseStore(store, 0);
    CertFreeCertificateContext(certificate);
  }

 private:
  // Changes to the store, one process at a time (a named mutex of the
  // session): with several processes adding and deleting at once, Wine's
  // registry store loses some deletions, and those test roots stay.
  class StoreLock {
   public:
    StoreLock() : mutex(CreateMutexW(nullptr, FALSE, L"Local\\velvo-test-root-store")) {
      if (mutex == nullptr) std::abort();
      const DWORD waited = WaitForSingleObject(mutex, INFINITE);
      if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) std::abort();
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;
    ~StoreLock() {
      ReleaseMutex(mutex);
      CloseHandle(mutex);
    }

   private:
    HANDLE mutex;
  };

  // The registry part of the store: Wine drops a deletion made through the
  // whole (logical) store.
  static HCERTSTORE openRootStore() {
    HCERTSTORE store =
        CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"ROOT");
    if (store == nullptr) std::abort();
    return store;
  }

  PCCERT_CONTEXT certificate = nullptr;
};

}  // namespace velvo_test
