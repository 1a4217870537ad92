#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include <velvomusic/api/MusicCallbacks.h>

#include "platform/ArrivingFile.h"

namespace velvo_api {

// One download that downloadMusic started, from the call to its one report
// to the host. It holds the host's two callables and decides, once, who
// reports and what: the download flow with its outcome, or a cancel.
//
// A download waits (for the endpoint's answer, then for the guard of its
// cache path), then transfers, then settles. A cancel while it waits
// reports (false, kCancelled, "") at once on a worker, and the
// flow later fetches nothing; a cancel during the transfer raises the stop
// flag, which ends the transfer, and the flow reports (false, kCancelled,
// the cache path) once the temporary file is gone; once settled a cancel
// does nothing.
//
// Threads: cancel runs on the host's calling thread, the flow on the
// request's worker thread, stopFlag is read by the transfer and the
// progress relay. `guard` serialises them; no host callable runs under it.
// Always held by a shared pointer (the report of a cancel keeps it alive).
class DownloadTicket : public std::enable_shared_from_this<DownloadTicket> {
 public:
  // `onComplete` must not be empty.
  DownloadTicket(std::int64_t id, DownloadProgressCallback onProgress,
                 DownloadCompleteCallback onComplete);
  DownloadTicket(const DownloadTicket&) = delete;
  DownloadTicket& operator=(const DownloadTicket&) = delete;

  std::int64_t id() const { return musicId; }
  // The host's progress callable, possibly empty; called by the relay only.
  const DownloadProgressCallback& progressCallable() const { return onProgress; }
  // True from the moment the download is cancelled.
  const std::atomic<bool>& stopFlag() const { return stop; }
  // The CA file of the gateway settings in effect when downloadMusic was
  // called (empty: the system's roots); the file host is verified against
  // it like the gateway. Set once, before the ticket is shared.
  const std::string& caFile() const { return trustedCaFile; }
  void setCaFile(std::string file) { trustedCaFile = std::move(file); }
  // The file a player reads as the download writes it (streamMusic); null
  // for a plain download. Set once, before the ticket is shared. It hears
  // the download's end however it comes: the transfer's own, the one
  // report (a download that never began, a failure, with the code's
  // words), or a cancel (at once).
  const std::shared_ptr<velvo_platform::ArrivingFile>& arrivingFile() const { return arriving; }
  void setArrivingFile(std::shared_ptr<velvo_platform::ArrivingFile> file) { arriving = std::move(file); }

  // Host's thread. Ends the download unless it has settled or was
  // cancelled already; returns whether it did. Throws nothing: when no
  // thread can start for the report of a waiting download, the flow makes
  // that report where it next looks (the endpoint's answer, the guard).
  bool cancel();

  // Any thread. Whether the download has settled or reported (a cancel
  // would do nothing more).
  bool ended() const;
  // Worker. False when the download was cancelled: nothing may be fetched.
  // Otherwise a cancel from now on stops the transfer instead of reporting.
  bool beginTransfer();
  // Worker, when the transfer has ended: a cancel from now on does
  // nothing. Returns whether the download was cancelled.
  bool endTransfer();

  // Worker. Reports to the host once: (false, kCancelled, path) when the
  // download was cancelled, else (success, code, path); nothing when it
  // was reported already. What the host's callable throws ends here.
  // Returns the code the host's callable received, if this call made the
  // report.
  std::optional<int> report(bool success, int code, const std::string& path);

 private:
  enum class Stage { Waiting, Transferring, Settled };

  // Calls onComplete; swallows what it throws.
  void deliver(bool success, int code, const std::string& path) const;

  const std::int64_t musicId;
  const DownloadProgressCallback onProgress;
  const DownloadCompleteCallback onComplete;
  std::atomic<bool> stop{false};
  std::string trustedCaFile;
  std::shared_ptr<velvo_platform::ArrivingFile> arriving;

  mutable std::mutex guard;  // guards stage and reported
  Stage stage = Stage::Waiting;
  bool reported = false;  // the report is made or under way
};

}  // namespace velvo_api
