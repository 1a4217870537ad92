/*
 * Settles who tells the host how a download ended when a cancel and the worker's own report can
 * meet. Under guard, whichever of cancel and report sets reported first makes the completion call,
 * and the callbacks run after the lock is released. The worker brackets its transfer with
 * beginTransfer and endTransfer, then calls report.
 */
#include "api/DownloadTicket.h"

#include <system_error>
#include <utility>

#include <velvomusic/api/ResultCodes.h>

#include "api/CodeMeanings.h"
#include "platform/WorkerPool.h"

namespace velvo_api {

DownloadTicket::DownloadTicket(std::int64_t id, DownloadProgressCallback onProgress,
                               DownloadCompleteCallback onComplete)
    : musicId(id), onProgress(std::move(onProgress)), onComplete(std::move(onComplete)) {}

bool DownloadTicket::cancel() {
  bool reportNow = false;
  {
    std::lock_guard<std::mutex> lock(guard);
    if (reported || stage == Stage::Settled || stop.load()) return false;
    stop.store(true);
    // Only a waiting download is reported from here. One already transferring just gets stop set,
    // and its worker's report delivers the cancellation.
    if (stage == Stage::Waiting) {
      reported = true;
      reportNow = true;
    }
  }
  // A player of the download stops waiting for bytes now.
  if (arriving) arriving->finished(false, codeMeaning(velvomusic::codes::kCancelled, CodeContext::Download));
  if (!reportNow) return true;
  try {
    // The captured shared pointer keeps the ticket alive until the host was told, so the ticket
    // must be owned by a shared_ptr.
    velvo_platform::runOnWorker([self = shared_from_this()] {
      self->deliver(false, velvomusic::codes::kCancelled, std::string());
    });
  } catch (const std::system_error&) {
    std::lock_guard<std::mutex> lock(guard);
    // The claim is given back, so a report made after this finds stop set and delivers kCancelled.
    reported = false;
  }
  return true;
}

bool DownloadTicket::ended() const {
  std::lock_guard<std::mutex> lock(guard);
  return reported || stage == Stage::Settled || stop.load();
}

bool DownloadTicket::beginTransfer() {
  std::lock_guard<std::mutex> lock(guard);
  if (stop.load()) return false;
  stage = Stage::Transferring;
  return true;
}

bool DownloadTicket::endTransfer() {
  std::lock_guard<std::mutex> lock(guard);
  stage = Stage::Settled;
  // With the stage settled, later cancels return false, so this answer is final.
  return stop.load();
}

std::optional<int> DownloadTicket::report(bool success, int code, const std::string& path) {
  bool cancelled = false;
  {
    std::lock_guard<std::mutex> lock(guard);
    if (reported) return std::nullopt;
    reported = true;
    stage = Stage::Settled;
    cancelled = stop.load();
  }
  // A cancel overrides even a successful result.
  if (cancelled) {
    if (arriving) arriving->finished(false, codeMeaning(velvomusic::codes::kCancelled, CodeContext::Download));
    deliver(false, velvomusic::codes::kCancelled, path);
    return velvomusic::codes::kCancelled;
  }
  // The transfer has said how it ended, when there was one.
  if (arriving) {
    // An empty path selects the gateway's words: 404 then means no such endpoint or item, not a
    // missing file.
    arriving->finished(success, success ? std::string()
                                        : codeMeaning(code, path.empty() ? CodeContext::GatewayCall
                                                                         : CodeContext::Download));
  }
  deliver(success, code, path);
  return code;
}

void DownloadTicket::deliver(bool success, int code, const std::string& path) const {
  try {
    onComplete(musicId, success, code, path);
  } catch (...) {
    // The host's exception must not end a worker thread.
  }
}

}  // namespace velvo_api
