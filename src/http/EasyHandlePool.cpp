#include "http/EasyHandlePool.h"

#include <iterator>
#include <thread>
#include <utility>

#include "http/CurlGlobal.h"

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
      return handle;
    }
  }
  if (!ensureCurlGlobalInit()) return nullptr;
  return curl_easy_init();
}

void EasyHandlePool::giveBack(CURL* handle, const void* trust) {
  if (handle == nullptr) return;
  curl_easy_reset(handle);
  CURL* displaced = nullptr;
  {
    std::lock_guard<std::mutex> lock(guard);
    if (!stopping && kept.size() >= limits.mostKept) {
      // Full: a handle of the trust now in use takes the place of the
      // oldest one of another trust, which no call of this trust can use.
      for (auto entry = kept.begin(); entry != kept.end(); ++entry) {
        if (entry->trust == trust) continue;
        displaced = entry->handle;
        kept.erase(entry);
        break;
      }
    }
    if (!stopping && kept.size() < limits.mostKept && ensureCleaner()) {
      try {
        kept.push_back({handle, std::chrono::steady_clock::now(), trust});
        handle = nullptr;
      } catch (...) {
        // No room to note it: it is cleaned up below like one of too many.
      }
    }
  }
  if (displaced != nullptr) curl_easy_cleanup(displaced);
  if (handle != nullptr) {
    curl_easy_cleanup(handle);
    return;
  }
  changed.notify_all();
}

std::size_t EasyHandlePool::keptCount() const {
  std::lock_guard<std::mutex> lock(guard);
  return kept.size();
}

void EasyHandlePool::setIdleLimit(std::chrono::milliseconds idle) {
  {
    std::lock_guard<std::mutex> lock(guard);
    limits.idle = idle;
  }
  changed.notify_all();
}

bool EasyHandlePool::ensureCleaner() {
  if (cleanerRunning) return true;
  // Detached: it ends by itself once nothing is kept, and the destructor
  // waits for it through cleanerRunning.
  try {
    std::thread(&EasyHandlePool::cleanIdle, this).detach();
  } catch (...) {
    return false;
  }
  cleanerRunning = true;
  return true;
}

void EasyHandlePool::cleanIdle() {
  std::unique_lock<std::mutex> lock(guard);
  while (!stopping && !kept.empty()) {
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
