#include "http/TrustSource.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <openssl/x509_vfy.h>

#include <climits>
#include <filesystem>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "http/CurlGlobal.h"
#include "platform/Log.h"
#include "platform/SmallFileRead.h"
#include "platform/SystemRoots.h"

namespace HttpUtils {
namespace {

// Every source in force, by CA file, and those put aside, which stay
// because kept easy handles may still point at their shares. Never
// destroyed: a transfer may still run while the process ends.
struct Registry {
  std::mutex guard;  // touched by every thread that starts a transfer
  std::map<std::string, std::shared_ptr<TrustSource>> inForce;
  std::vector<std::shared_ptr<TrustSource>> putAside;

  static Registry& process() {
    static Registry* const registry = new Registry();
    return *registry;
  }
};

std::filesystem::path fromUtf8(const std::string& path) { return std::filesystem::u8path(path); }

// Adds `certificate` to `store`, its extensions decoded first: OpenSSL
// decodes them on first use, and for a root shared by connections on many
// threads that first use would be a write racing with their reads.
bool addRoot(X509_STORE* store, X509* certificate) {
  X509_check_purpose(certificate, -1, 0);
  return X509_STORE_add_cert(store, certificate) == 1;
}

// Adds every certificate of a PEM text to `store`; the number added.
int addPemCertificates(X509_STORE* store, const std::string& pem) {
  if (pem.size() > static_cast<std::size_t>(INT_MAX)) return 0;
  BIO* input = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (input == nullptr) return 0;
  STACK_OF(X509_INFO)* items = PEM_X509_INFO_read_bio(input, nullptr, nullptr, nullptr);
  BIO_free(input);
  if (items == nullptr) return 0;
  int added = 0;
  for (int i = 0; i < sk_X509_INFO_num(items); ++i) {
    X509* certificate = sk_X509_INFO_value(items, i)->x509;
    if (certificate != nullptr && addRoot(store, certificate)) ++added;
  }
  sk_X509_INFO_pop_free(items, X509_INFO_free);
  return added;
}

// The most bytes of a bundle read: as much as the CA file setting allows.
constexpr std::size_t kMostBundleBytes = 8 * 1024 * 1024;

// The whole file at `path`, or false when it cannot be read. Read without
// waiting and only as a regular file: a FIFO or device named as the bundle
// never holds up the transfer that asked for its roots.
bool readWholeFile(const std::string& path, std::string& text) {
  // Sized to the file: nothing is filled ahead of what is read.
  const velvo_platform::SmallFileRead read =
      velvo_platform::readSmallFileSized(path, kMostBundleBytes, [&text](std::size_t size) {
        text.assign(size, '\0');
        return text.data();
      });
  if (read.error != velvo_platform::SmallFileError::None) {
    text.clear();
    return false;
  }
  text.resize(read.length);
  return true;
}

int addDerCertificates(X509_STORE* store, const std::vector<std::string>& roots) {
  int added = 0;
  for (const std::string& der : roots) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
    X509* certificate = d2i_X509(nullptr, &bytes, static_cast<long>(der.size()));
    if (certificate == nullptr) continue;
    if (addRoot(store, certificate)) ++added;
    X509_free(certificate);
  }
  return added;
}

}  // namespace

std::shared_ptr<TrustSource> TrustSource::current(const std::string& caFile) {
  Registry& registry = Registry::process();
  try {
    std::shared_ptr<TrustSource> stale;
    {
      std::lock_guard<std::mutex> lock(registry.guard);
      std::shared_ptr<TrustSource>& slot = registry.inForce[caFile];
      if (slot == nullptr) slot = std::make_shared<TrustSource>(caFile);
      // One caller at a time reads the new roots; the others go on with
      // the roots in force until they are swapped.
      if (slot->refreshing || !slot->stale()) return slot;
      slot->refreshing = true;
      stale = slot;
    }
    // Read with no lock held, then swapped in whole. A file that cannot be
    // read is swapped in all the same: its transfers are refused, as the
    // file says.
    std::shared_ptr<TrustSource> fresh;
    try {
      fresh = std::make_shared<TrustSource>(caFile);
      fresh->preload();
    } catch (...) {
      std::lock_guard<std::mutex> lock(registry.guard);
      stale->refreshing = false;
      return stale;
    }
    std::lock_guard<std::mutex> lock(registry.guard);
    std::shared_ptr<TrustSource>& slot = registry.inForce[caFile];
    if (slot == stale) {
      registry.putAside.push_back(std::move(slot));
      registry.putAside.back()->release();
      slot = fresh;
    }
    stale->refreshing = false;
    return slot;
  } catch (...) {
    return nullptr;
  }
}

void TrustSource::preload() {
  X509_STORE* read = roots();
  if (read != nullptr) X509_STORE_free(read);  // the reference roots() took for us
}

void TrustSource::forgetAll() {
  Registry& registry = Registry::process();
  std::lock_guard<std::mutex> lock(registry.guard);
  for (auto& [name, source] : registry.inForce) {
    source->release();
    registry.putAside.push_back(std::move(source));
  }
  registry.inForce.clear();
}

TrustSource::TrustSource(std::string caFile) : file(std::move(caFile)) {
  if (!ensureCurlGlobalInit()) return;
  share = curl_share_init();
  if (share == nullptr) return;
  const bool ready = curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &TrustSource::lockShare) == CURLSHE_OK &&
                     curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &TrustSource::unlockShare) == CURLSHE_OK &&
                     curl_share_setopt(share, CURLSHOPT_USERDATA, static_cast<void*>(this)) == CURLSHE_OK &&
                     // Sessions only: connections stay each handle's own.
                     curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) == CURLSHE_OK;
  if (!ready) {
    curl_share_cleanup(share);
    share = nullptr;
  }
}

TrustSource::~TrustSource() {
  release();
  // Refused while an easy handle still uses it; sources are kept for the
  // life of the process for that reason.
  if (share != nullptr) curl_share_cleanup(share);
}

void TrustSource::lockShare(CURL*, curl_lock_data data, curl_lock_access, void* source) {
  if (data >= 0 && data < CURL_LOCK_DATA_LAST) static_cast<TrustSource*>(source)->shareGuards[data].lock();
}

void TrustSource::unlockShare(CURL*, curl_lock_data data, void* source) {
  if (data >= 0 && data < CURL_LOCK_DATA_LAST) static_cast<TrustSource*>(source)->shareGuards[data].unlock();
}

const std::string& TrustSource::systemBundle() {
  static const std::string* const bundle = [] {
    auto* path = new std::string();
    // A new handle names the CA bundle libcurl was built with; none in the
    // Windows build, which trusts the system's store.
    if (ensureCurlGlobalInit()) {
      if (CURL* probe = curl_easy_init()) {
        char* found = nullptr;
        if (curl_easy_getinfo(probe, CURLINFO_CAINFO, &found) == CURLE_OK && found != nullptr) *path = found;
        curl_easy_cleanup(probe);
      }
    }
    return path;
  }();
  return *bundle;
}

bool TrustSource::stampNow(FileStamp& stamp) const {
  const std::string& path = file.empty() ? systemBundle() : file;
  if (path.empty()) return false;
  std::error_code error;
  const std::filesystem::path where = fromUtf8(path);
  const std::uintmax_t size = std::filesystem::file_size(where, error);
  if (error) return false;
  const auto modified = std::filesystem::last_write_time(where, error);
  if (error) return false;
  stamp.size = size;
  stamp.modified = static_cast<std::int64_t>(modified.time_since_epoch().count());
  return true;
}

bool TrustSource::stale() {
  std::lock_guard<std::mutex> lock(guard);
  if (store == nullptr) return false;  // nothing read yet: roots() reads
  if (std::chrono::steady_clock::now() - readAt >= kRefreshAfter) return true;
  FileStamp now;
  const bool stamped = stampNow(now);
  return stamped != hasStamp || (stamped && !(now == readStamp));
}

void TrustSource::release() {
  std::lock_guard<std::mutex> lock(guard);
  X509_STORE_free(store);
  store = nullptr;
}

X509_STORE* TrustSource::readRoots(FileStamp& stamp, bool& stamped) const {
  // A read that finds no root (a rewrite caught between its truncation and
  // its writing) is tried once more a moment later. A file that changed
  // during the read is taken as read: its stamp from before the read makes
  // the source stale, so the next call reads it again.
  constexpr int kMostReads = 2;
  for (int attempt = 1;; ++attempt) {
    X509_STORE* fresh = X509_STORE_new();
    if (fresh == nullptr) return nullptr;
    // The stamp before the read: a change during it shows as a change.
    stamped = stampNow(stamp);
    int added = 0;
    const char* from = "OpenSSL's default locations";
    std::string pem;
    if (!file.empty()) {
      from = "the CA file";
      if (readWholeFile(file, pem)) added = addPemCertificates(fresh, pem);
    } else if (const auto systemRoots = velvo_platform::systemRootCertificates()) {
      from = "the system's certificate store";
      added = addDerCertificates(fresh, *systemRoots);
    } else if (!systemBundle().empty()) {
      from = "the system's CA bundle";
      if (readWholeFile(systemBundle(), pem)) added = addPemCertificates(fresh, pem);
    } else if (X509_STORE_set_default_paths(fresh) == 1) {
      added = 1;  // OpenSSL's own locations, read as they are needed
    }
    // As libcurl does with its own store: a certificate of the file is an
    // anchor even when it is not self-signed.
    const bool usable = added > 0 && X509_STORE_set_flags(fresh, X509_V_FLAG_PARTIAL_CHAIN) == 1;
    const bool logging = velvo_platform::logEnabled(LogLevel::Info);
    if (usable) {
      if (logging) {
        velvo_platform::logLine(LogLevel::Info, "http",
                                "trust store read: " + std::to_string(added) + " certificate(s) from " + from);
      }
      return fresh;
    }
    X509_STORE_free(fresh);
    if (logging) {
      velvo_platform::logLine(LogLevel::Info, "http",
                              std::string("trust store read from ") + from + ": no certificate, every peer refused");
    }
    if (attempt == kMostReads) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

x509_store_st* TrustSource::roots() {
  try {
    {
      std::lock_guard<std::mutex> lock(guard);
      if (store != nullptr) return X509_STORE_up_ref(store) == 1 ? store : nullptr;
    }
    // Read with no lock held: a slow or changing file holds up only the
    // connections that find no roots yet, each reading for itself, never
    // one that waits for another's read.
    FileStamp stamp;
    bool stamped = false;
    X509_STORE* fresh = readRoots(stamp, stamped);
    if (fresh == nullptr) return nullptr;
    std::lock_guard<std::mutex> lock(guard);
    if (store == nullptr) {
      store = fresh;
      readAt = std::chrono::steady_clock::now();
      readStamp = stamp;
      hasStamp = stamped;
    } else {
      // Another connection swapped its read in first.
      X509_STORE_free(fresh);
    }
    if (X509_STORE_up_ref(store) != 1) return nullptr;
    return store;
  } catch (...) {
    // Out of memory while reading the file: no roots this time.
    return nullptr;
  }
}

}  // namespace HttpUtils
