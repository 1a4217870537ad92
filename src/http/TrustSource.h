#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

// OpenSSL's store of trusted certificates, kept opaque here.
struct x509_store_st;

namespace HttpUtils {

// The roots one trust source gives every TLS connection of the process, and
// the TLS sessions those connections share. A source is a CA file (a PEM
// bundle, trusted instead of the system's roots) or, named by the empty
// string, the system: on Windows its certificate store, elsewhere the CA
// bundle libcurl was built with.
//
// The roots are read once, on the first connection that needs them, and
// then handed to every connection as the same store; a source is replaced
// by a fresh one (new roots, no sessions) a day after it read them or once
// its file's size or modification time changed. Sessions never cross
// sources: a connection resumes only a session that was verified against
// the same roots.
//
// Thread safety: every member may be called from any thread. A source, and
// the share handle it gives out, lives as long as the process, since a
// kept easy handle may still point at its share.
class TrustSource {
 public:
  // How long roots are trusted before they are read again.
  static constexpr std::chrono::hours kRefreshAfter{24};

  // The source in force for `caFile`. One that went stale is replaced by
  // a fresh one with its roots read, by the one caller that found it
  // stale, with no lock held; meanwhile other callers get the stale one.
  // Null only when memory ran out.
  static std::shared_ptr<TrustSource> current(const std::string& caFile);
  // Puts every source aside: the next transfer of each reads its roots
  // again and starts without sessions.
  static void forgetAll();

  explicit TrustSource(std::string caFile);
  TrustSource(const TrustSource&) = delete;
  TrustSource& operator=(const TrustSource&) = delete;
  ~TrustSource();

  const std::string& caFile() const { return file; }
  // The share handle holding this source's TLS sessions (and nothing else);
  // null when libcurl could not make it.
  CURLSH* sessions() const { return share; }
  // The roots, read now unless read before: a store with one reference
  // taken for the caller, or null when the roots cannot be read (a file
  // that is missing, unreadable or without a certificate). The file is
  // read outside the source's lock and the new store swapped in whole, so
  // a connection never waits for another's read.
  x509_store_st* roots();

 private:
  struct FileStamp {
    std::uintmax_t size = 0;
    std::int64_t modified = 0;
    bool operator==(const FileStamp& other) const {
      return size == other.size && modified == other.modified;
    }
  };

  // Reads the roots into a new store, without any lock: the stamp the
  // file had before the read goes to `stamp`. A read that finds no root is
  // tried once more a moment later. Null when no root can be read.
  x509_store_st* readRoots(FileStamp& stamp, bool& stamped) const;
  // Reads the roots now, so a source is swapped in with them.
  void preload();
  // Whether the roots read so far are due to be read again.
  bool stale();
  // Gives up the roots (connections holding them keep their reference).
  void release();
  // The stamp of the file the roots come from, if it has one now.
  bool stampNow(FileStamp& stamp) const;
  // The file of the system's roots: libcurl's CA bundle, empty if none.
  static const std::string& systemBundle();

  const std::string file;
  CURLSH* share = nullptr;
  // One guard per kind of data libcurl locks in the share; touched by every
  // transfer thread using the share, through lockShare and unlockShare.
  std::mutex shareGuards[CURL_LOCK_DATA_LAST];
  static void lockShare(CURL*, curl_lock_data data, curl_lock_access, void* source);
  static void unlockShare(CURL*, curl_lock_data data, void* source);

  // Guards the fields below; touched by the transfer threads opening
  // connections and by current() on any thread.
  std::mutex guard;
  x509_store_st* store = nullptr;
  std::chrono::steady_clock::time_point readAt;
  FileStamp readStamp;
  bool hasStamp = false;
  // A caller is reading this source's successor; guarded by the
  // registry's lock.
  bool refreshing = false;
};

}  // namespace HttpUtils
