/*
 * Lets readers follow a file while a download is still writing it. The writer reports byte ranges,
 * and these decide how far a read may go; the bytes themselves come from disk through a shared
 * handle, never through this object. One mutex guards the bookkeeping and one condition variable
 * wakes waiting calls, which then look at everything again from the top. Disk reads and observer
 * calls run with the mutex released, so a generation number tells a reader whether the file was
 * replaced meanwhile. Once the end is reported, later reports from the writer are ignored.
 */
#include "platform/ArrivingFile.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <map>
#include <utility>

#include "platform/SharedReadFile.h"

namespace velvo_platform {

// Guarded by `mutex`: every field but `path` and `observer` (set once,
// before the first read). The read handle is shared, so a reader reads
// outside the lock while the writer may already have dropped it.
struct ArrivingFile::State {
  explicit State(std::wstring path) : path(std::move(path)) {}

  const std::wstring path;
  mutable std::mutex mutex;
  std::condition_variable changed;
  // -1 while unknown, and again after startOver; 0 is a real length, that of an empty file.
  std::int64_t length = -1;
  // Arrived bytes as [first, end) ranges, keyed by first, never touching.
  std::map<std::int64_t, std::int64_t> ranges;
  // Counts the files the download made; a handle of an older one reads
  // bytes that are gone.
  std::uint64_t generation = 0;
  std::shared_ptr<SharedReadFile> handle;  // of `generation`, once opened
  bool ended = false;
  bool failed = false;
  bool unreadable = false;  // the file of this generation could not be opened
  std::string reason;
  bool cancelled = false;
  // A count and not a flag, since several calls may wait at once and one leaving must not hide the
  // others.
  int waiters = 0;
  std::function<void(bool)> observer;

  // Ranges never touch, so only the last one starting at or before `offset` can hold it. With
  // [100, 300) arrived, offset 250 gives 50, while 300 gives 0 because the end is exclusive.
  std::int64_t arrivedFromLocked(std::int64_t offset) const {
    auto after = ranges.upper_bound(offset);
    if (after == ranges.begin()) return 0;
    const auto& [first, end] = *std::prev(after);
    (void)first;
    return end > offset ? end - offset : 0;
  }

  // Merges the new bytes with every range they overlap or touch, so that one lookup gives the
  // whole contiguous run. With [0, 100) and [200, 300) present, adding 100 bytes at 100 first
  // takes in the left range, making [0, 200), then the right one, leaving only [0, 300).
  void addLocked(std::int64_t offset, std::int64_t count) {
    std::int64_t first = offset;
    std::int64_t end = offset + count;
    auto at = ranges.upper_bound(first);
    if (at != ranges.begin()) {
      auto before = std::prev(at);
      if (before->second >= first) {
        first = before->first;
        end = std::max(end, before->second);
        at = ranges.erase(before);
      }
    }
    while (at != ranges.end() && at->first <= end) {
      end = std::max(end, at->second);
      at = ranges.erase(at);
    }
    // Cannot meet an existing key: a range starting at `first` was erased above, and emplace would
    // otherwise leave the old end in place.
    ranges.emplace(first, end);
  }

  // Opens the file of this generation once; the reader keeps it across
  // the download's move into place.
  void openLocked() {
    // A failed open is remembered until startOver, so later reads of this generation fail without
    // trying the path again.
    if (handle || unreadable) return;
    std::unique_ptr<SharedReadFile> opened = SharedReadFile::open(path);
    if (opened) {
      handle = std::move(opened);
    } else {
      unreadable = true;
    }
  }

  // Only the run from byte 0 counts: with length 1000 and just [900, 1000) arrived, this is false.
  // An ended download answers true even when it failed, so callers must ask for failure
  // separately.
  bool wholeLocked() const { return ended || (length >= 0 && arrivedFromLocked(0) >= length); }
};

ArrivingFile::ArrivingFile(std::wstring path) : state(std::make_unique<State>(std::move(path))) {}

// Defined here, where State is a complete type, as unique_ptr needs it to delete one. No call may
// still be waiting by then, since it would wake on a destroyed mutex.
ArrivingFile::~ArrivingFile() = default;

void ArrivingFile::setLength(std::int64_t bytes) {
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    if (state->ended || bytes < 0) return;
    state->length = bytes;
  }
  state->changed.notify_all();
}

void ArrivingFile::wrote(std::int64_t offset, std::int64_t count) {
  if (offset < 0 || count <= 0) return;
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    if (state->ended) return;
    // Opened by the writer, before the file can be moved away.
    state->openLocked();
    state->addLocked(offset, count);
  }
  state->changed.notify_all();
}

void ArrivingFile::startOver() {
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    if (state->ended) return;
    state->ranges.clear();
    state->length = -1;
    ++state->generation;
    // Drops only this reference: a reader in the middle of a disk read holds its own, and finds
    // the new generation when it locks again.
    state->handle.reset();
    state->unreadable = false;
  }
  state->changed.notify_all();
}

void ArrivingFile::finished(bool whole, const std::string& reason) {
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    if (state->ended) return;
    state->ended = true;
    state->failed = !whole;
    // The end is already recorded, so if copying the words runs out of memory, readers still wake
    // and see the failure, only without a reason.
    try {
      state->reason = whole ? std::string() : reason;
    } catch (...) {
      state->reason.clear();
    }
    // Without an announced length, the run from byte 0 becomes the length: [0, 500) gives 500, and
    // nothing arrived gives 0, so reads there answer End.
    if (whole && state->length < 0) state->length = state->arrivedFromLocked(0);
  }
  state->changed.notify_all();
}

ArrivingFile::ReadStatus ArrivingFile::read(std::int64_t offset, void* out, std::size_t size,
                                            std::size_t& got) {
  got = 0;
  if (offset < 0) return ReadStatus::Failed;
  std::unique_lock<std::mutex> lock(state->mutex);
  bool waited = false;
  // Tells the observer, with no lock held, that this read waits no more.
  auto leave = [&](ReadStatus status) {
    if (waited) {
      --state->waiters;
      lock.unlock();
      if (state->observer) state->observer(false);
    }
    return status;
  };
  for (;;) {
    if (state->cancelled) return leave(ReadStatus::Cancelled);
    if (state->length >= 0 && offset >= state->length) return leave(ReadStatus::End);
    const std::int64_t arrived = state->arrivedFromLocked(offset);
    // Looked at before the end of the download, so bytes that arrived can still be read after it
    // failed.
    if (arrived > 0) {
      if (!state->handle) state->openLocked();
      if (!state->handle) return leave(ReadStatus::Failed);
      // An own reference keeps the file open while the lock is released, even if startOver drops
      // the shared one.
      const std::shared_ptr<SharedReadFile> handle = state->handle;
      const std::uint64_t generation = state->generation;
      const std::size_t wanted =
          static_cast<std::size_t>(std::min<std::int64_t>(arrived, static_cast<std::int64_t>(size)));
      lock.unlock();
      const long long read = handle->readAt(offset, out, wanted);
      lock.lock();
      if (generation != state->generation) continue;  // bytes of a file that is gone
      if (read <= 0) return leave(ReadStatus::Failed);
      got = static_cast<std::size_t>(read);
      return leave(ReadStatus::Data);
    }
    if (state->ended) {
      if (state->failed) return leave(ReadStatus::Failed);
      // Whole, yet not these bytes: past the end of what came.
      return leave(state->length >= 0 && offset < state->length ? ReadStatus::Failed : ReadStatus::End);
    }
    // Done once per call, however often it wakes, so the observer hears one true and one false.
    // The lock is released because the observer may call back into this object and the mutex is
    // not recursive.
    if (!waited) {
      waited = true;
      ++state->waiters;
      lock.unlock();
      if (state->observer) state->observer(true);
      lock.lock();
      continue;  // bytes may have come while the observer ran
    }
    state->changed.wait(lock);
  }
}

ArrivingFile::ReadStatus ArrivingFile::waitForBytes(std::int64_t offset, std::int64_t count,
                                                    const std::function<bool()>& hurry) {
  if (offset < 0) return ReadStatus::Failed;
  std::unique_lock<std::mutex> lock(state->mutex);
  bool waited = false;
  auto leave = [&](ReadStatus status) {
    if (waited) {
      --state->waiters;
      lock.unlock();
      if (state->observer) state->observer(false);
    }
    return status;
  };
  for (;;) {
    if (state->cancelled) return leave(ReadStatus::Cancelled);
    if (state->length >= 0 && offset >= state->length) return leave(ReadStatus::End);
    std::int64_t wanted = count;
    // Recomputed on each pass, since the length may become known or be forgotten during the wait.
    // With length 1000, offset 900 and count 500, only 100 bytes are awaited.
    if (state->length >= 0) wanted = std::min(wanted, state->length - offset);
    const std::int64_t arrived = state->arrivedFromLocked(offset);
    if (arrived >= wanted && arrived > 0) return leave(ReadStatus::Data);
    // Asked with the mutex held, so `hurry` must not call members of this object that lock it.
    if (hurry && hurry()) return leave(arrived > 0 ? ReadStatus::Data : ReadStatus::Cancelled);
    if (state->ended) {
      if (arrived > 0 && !state->failed) return leave(ReadStatus::Data);
      // Unlike read, this fails even when a few bytes are there, because the margin asked for can
      // no longer fill.
      if (state->failed) return leave(ReadStatus::Failed);
      return leave(state->length >= 0 && offset < state->length ? ReadStatus::Failed : ReadStatus::End);
    }
    if (!waited) {
      waited = true;
      ++state->waiters;
      lock.unlock();
      if (state->observer) state->observer(true);
      lock.lock();
      continue;
    }
    // Nothing signals a change in the answer of `hurry`, so the wait is cut short to ask again.
    if (hurry) {
      state->changed.wait_for(lock, std::chrono::milliseconds(50));
    } else {
      state->changed.wait(lock);
    }
  }
}

std::int64_t ArrivingFile::length() const {
  std::lock_guard<std::mutex> lock(state->mutex);
  return state->length;
}

std::int64_t ArrivingFile::waitForLength() {
  std::unique_lock<std::mutex> lock(state->mutex);
  // The end also stops the wait, as a download that fails before its length is known would
  // otherwise hold the caller forever; the result is then -1.
  state->changed.wait(lock, [&] { return state->length >= 0 || state->ended || state->cancelled; });
  return state->cancelled ? -1 : state->length;
}

std::int64_t ArrivingFile::arrivedFrom(std::int64_t offset) const {
  std::lock_guard<std::mutex> lock(state->mutex);
  return state->arrivedFromLocked(offset);
}

bool ArrivingFile::whole() const {
  std::lock_guard<std::mutex> lock(state->mutex);
  return state->wholeLocked();
}

bool ArrivingFile::failed() const {
  std::lock_guard<std::mutex> lock(state->mutex);
  return state->failed;
}

std::string ArrivingFile::failureReason() const {
  std::lock_guard<std::mutex> lock(state->mutex);
  return state->reason;
}

bool ArrivingFile::isWaiting() const {
  std::lock_guard<std::mutex> lock(state->mutex);
  return state->waiters > 0;
}

void ArrivingFile::setWaitingObserver(std::function<void(bool waiting)> observer) {
  std::lock_guard<std::mutex> lock(state->mutex);
  // Reads call the observer without the lock, so replacing it during one would be a data race.
  state->observer = std::move(observer);
}

void ArrivingFile::cancelReads() {
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    // Nothing resets this, not even startOver. A disk read already under way still returns its
    // bytes, and the next call answers Cancelled.
    state->cancelled = true;
  }
  state->changed.notify_all();
}

}  // namespace velvo_platform
