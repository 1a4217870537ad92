#include "http/EasyHandlePool.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "http/CurlGlobal.h"
#include "platform/LibraryThreads.h"

namespace HttpUtils {

EasyHandlePool::EasyHandlePool(Limits limits) : limits(limits) {}

EasyHandlePool::~EasyHandlePool() {
  std::vector<Kept> left;
  {
    std::unique_lock<std::mutex> lock(guard);
    stopping = true;
    left.swap(kept);
    changed.notify_all();
    // The cleaning thread's last touch of the pool is under the lock.
    changed.wait(lock, [this] { return !cleanerRunning; });
  }
  for (const Kept& entry : left) curl_easy_cleanup(entry.handle);
}

EasyHandlePool& EasyHandlePool::gateway() {
  static EasyHandlePool* const pool = new EasyHandlePool(Limits{});
  return *pool;
}

CURL* EasyHandlePool::take(const void* trust) {
  {
    std::lock_guard<std::mutex> lock(guard);
    for (auto entry = kept.rbegin(); entry != kept.rend(); ++entry) {
      if (entry->trust != trust) continue;
      CURL* handle = entry->handle;
      kept.erase(std::next(entry).base());
      ++out;
      // No wake-up: the cleaner's deadline is the oldest handle's, which
      // stays or moves later (or, if this was the last, the cleaner waits
      // for it to come back).
      return handle;
    }
  }
  return takeNew();
}

CURL* EasyHandlePool::takeNew() {
  if (!ensureCurlGlobalInit()) return nullptr;
  CURL* made = curl_easy_init();
  if (made != nullptr) {
    std::lock_guard<std::mutex> lock(guard);
    ++out;
  }
  return made;
}

void EasyHandlePool::discard(CURL* handle) {
  if (handle == nullptr) return;
  curl_easy_cleanup(handle);
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(guard);
    if (out > 0) --out;
    wake = kept.empty() && out == 0;
  }
  if (wake) changed.notify_all();
}

void EasyHandlePool::giveBack(CURL* handle, const void* trust) {
  if (handle == nullptr) return;
  curl_easy_reset(handle);
  bool wake = false;
  CURL* displaced = nullptr;
  {
    std::lock_guard<std::mutex> lock(guard);
    if (out > 0) --out;
    if (!stopping && kept.size() >= limits.mostKept) {
      // Full: a handle of the trust now in use takes the place of the
      // oldest one of another trust, which no call of this trust can use.
      for (auto entry = kept.begin(); entry != kept.end(); ++entry) {
        if (entry->trust == trust) continue;
        displaced = entry->handle;
        // The oldest going moves the cleaner's deadline.
        wake = entry == kept.begin();
        kept.erase(entry);
        break;
      }
    }
    if (!stopping && kept.size() < limits.mostKept && ensureCleaner()) {
      try {
        kept.push_back({handle, std::chrono::steady_clock::now(), trust});
        handle = nullptr;
        // Only a first kept handle gives the cleaner a new deadline.
        wake = wake || kept.size() == 1;
      } catch (...) {
        // No room to note it: it is cleaned up below like one of too many.
      }
    }
    // The last handle out, cleaned up here: a cleaner with nothing left ends.
    if (handle != nullptr && kept.empty() && out == 0) wake = true;
  }
  if (displaced != nullptr) curl_easy_cleanup(displaced);
  if (handle != nullptr) curl_easy_cleanup(handle);
  if (wake) changed.notify_all();
}

std::size_t EasyHandlePool::keptCount() const {
  std::lock_guard<std::mutex> lock(guard);
  return kept.size();
}

bool EasyHandlePool::cleanerRuns() const {
  std::lock_guard<std::mutex> lock(guard);
  return cleanerRunning;
}

void EasyHandlePool::setIdleLimit(std::chrono::milliseconds idle) {
  {
    std::lock_guard<std::mutex> lock(guard);
    limits.idle = idle;
  }
  changed.notify_all();
}

void EasyHandlePool::setMostKept(std::size_t most) {
  std::vector<Kept> excess;
  {
    std::lock_guard<std::mutex> lock(guard);
    limits.mostKept = std::clamp(most, kFewestKept, kMostKept);
    if (kept.size() > limits.mostKept) {
      // The oldest go; the most recently used stay.
      const auto keepFrom = kept.end() - static_cast<std::ptrdiff_t>(limits.mostKept);
      excess.assign(kept.begin(), keepFrom);
      kept.erase(kept.begin(), keepFrom);
    }
  }
  for (const Kept& entry : excess) curl_easy_cleanup(entry.handle);
  if (!excess.empty()) changed.notify_all();
}

void EasyHandlePool::releaseKept() {
  std::vector<Kept> left;
  {
    std::lock_guard<std::mutex> lock(guard);
    left.swap(kept);
  }
  for (const Kept& entry : left) curl_easy_cleanup(entry.handle);
  changed.notify_all();
}

bool EasyHandlePool::ensureCleaner() {
  if (cleanerRunning) return true;
  // Detached to the library, which joins it once it has ended: it ends by
  // itself once nothing is kept or out, and the destructor waits for it
  // through cleanerRunning.
  try {
    velvo_platform::LibraryThread([this] { cleanIdle(); }).detach();
  } catch (...) {
    return false;
  }
  cleanerRunning = true;
  return true;
}

void EasyHandlePool::cleanIdle() {
  std::unique_lock<std::mutex> lock(guard);
  while (!stopping && (!kept.empty() || out > 0)) {
    if (kept.empty()) {
      // Handles are out: the next deadline comes when one is given back.
      changed.wait(lock);
      continue;
    }
    const auto due = kept.front().since + limits.idle;
    if (std::chrono::steady_clock::now() < due) {
      changed.wait_until(lock, due);
      continue;
    }
    CURL* expired = kept.front().handle;
    kept.erase(kept.begin());
    // Closing its connections may take a moment (a TLS goodbye): other
    // threads take and give back meanwhile.
    lock.unlock();
    curl_easy_cleanup(expired);
    lock.lock();
  }
  cleanerRunning = false;
  changed.notify_all();
}

}  // namespace HttpUtils
