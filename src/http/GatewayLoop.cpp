#include "http/GatewayLoop.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "http/CurlGlobal.h"
#include "platform/DescriptorBudget.h"
#include "platform/LibraryThreads.h"

namespace HttpUtils {
namespace {

// Settings of every loop; read by the loops' threads at each round.
std::atomic<bool> http2Wanted{true};
std::atomic<std::size_t> leastKept{GatewayLoop::kDefaultKept};
std::atomic<long long> idleMilliseconds{60000};
std::atomic<long long> peakWindowMilliseconds{60000};
// Calls handed over and not yet over, in every loop.
std::atomic<std::size_t> inFlight{0};

bool curlSpeaksHttp2() {
  static const bool speaks = [] {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    return info != nullptr && (info->features & CURL_VERSION_HTTP2) != 0;
  }();
  return speaks;
}

// The loop of one trust. Its fields under `guard` are touched by every
// thread handing a call over and by the loop's thread; the rest belongs to
// the loop's thread alone.
struct Loop {
  std::mutex guard;
  std::vector<std::unique_ptr<LoopTransfer>> incoming;  // guarded
  CURLM* multi = nullptr;    // guarded: set while the thread polls it
  bool running = false;      // guarded: the thread runs
  bool endWhenIdle = false;  // guarded

  void serve();
};

// What one run of a loop's thread owns: made when the thread starts and
// gone when it ends (a thread started after it never sees it).
struct Driver {
  Driver(CURLM* multi, std::size_t budget) : multi(multi), budget(std::max<std::size_t>(budget, 1)) {}
  ~Driver() {
    for (CURL* easy : spare) curl_easy_cleanup(easy);
  }
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  void begin(LoopTransfer* transfer, bool fresh);
  void end(LoopTransfer* transfer);
  void inspectFinishedTransfer(CURL* easy, CURLcode result);
  void followPeak(std::chrono::steady_clock::time_point now);

  CURLM* const multi;
  // Connections the process may hold, as read when the thread started.
  const std::size_t budget;
  std::vector<CURL*> spare;  // handles reset to their defaults
  std::set<std::string> multiplexed;  // origins seen speaking HTTP/2
  std::size_t active = 0;  // transfers in the multi handle
  std::size_t keptSet = 0;  // CURLMOPT_MAXCONNECTS as last set
  // The most transfers in flight at once lately, and when that many last
  // were: it falls to what is in flight once a window passes without it.
  std::size_t recentPeak = 0;
  std::chrono::steady_clock::time_point peakSeen{};
};

// Every loop, by trust. Never destroyed: a call may still end while the
// process exits; a loop whose trust was put aside ends its thread once idle.
// What libcurl measured of a sending that ended with `result` (`easy`
// null: it never started). Never throws: without memory for the words of
// the failure, the figures go up without them.
TransferFigures figuresOf(CURL* easy, CURLcode result, const char* errorDetail) noexcept {
  try {
    return collectTransferFigures(easy, result, errorDetail);
  } catch (...) {
    TransferFigures bare;
    bare.curlCode = static_cast<int>(result);
    return bare;
  }
}

struct Registry {
  std::mutex guard;
  std::map<const void*, std::unique_ptr<Loop>> loops;

  static Registry& process() {
    static Registry* const registry = new Registry();
    return *registry;
  }
};

void Driver::end(LoopTransfer* transfer) {
  delete transfer;
  inFlight.fetch_sub(1, std::memory_order_acq_rel);
}

void Driver::begin(LoopTransfer* transfer, bool fresh) {
  CURL* easy = nullptr;
  if (!spare.empty()) {
    easy = spare.back();
    spare.pop_back();
  } else {
    easy = curl_easy_init();
  }
  if (easy == nullptr) {
    transfer->notStarted();
    end(transfer);
    return;
  }
  CURLcode prepared = transfer->prepare(easy, fresh, multiplexed.count(transfer->origin()) != 0);
  transfer->errorDetail[0] = '\0';
  if (prepared == CURLE_OK) {
    prepared = curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, static_cast<char*>(transfer->errorDetail));
  }
  if (prepared == CURLE_OK) prepared = curl_easy_setopt(easy, CURLOPT_PRIVATE, static_cast<void*>(transfer));
  if (prepared == CURLE_OK && curl_multi_add_handle(multi, easy) != CURLM_OK) prepared = CURLE_OUT_OF_MEMORY;
  if (prepared != CURLE_OK) {
    const bool again = transfer->finished(easy, prepared, false, figuresOf(nullptr, prepared, nullptr));
    curl_easy_reset(easy);
    spare.push_back(easy);
    if (!again) end(transfer);
    else begin(transfer, true);
    return;
  }
  ++active;
}

// The one place where a finished transfer's handle is read before its
// outcome goes up: what the loop learns of the gateway here, the figures
// of the sending for the call's report, then the call's own reading
// (LoopTransfer::finished).
void Driver::inspectFinishedTransfer(CURL* easy, CURLcode result) {
  void* data = nullptr;
  curl_easy_getinfo(easy, CURLINFO_PRIVATE, &data);
  auto* transfer = static_cast<LoopTransfer*>(data);
  curl_multi_remove_handle(multi, easy);
  --active;
  long version = 0;
  if (result == CURLE_OK && curl_easy_getinfo(easy, CURLINFO_HTTP_VERSION, &version) == CURLE_OK) {
    try {
      if (version == CURL_HTTP_VERSION_2_0) multiplexed.insert(transfer->origin());
      else multiplexed.erase(transfer->origin());
    } catch (...) {
      // No room to remember it: the next burst opens connections as a
      // first one would.
    }
  }
  TransferFigures figures = figuresOf(easy, result, transfer->errorDetail);
  const bool again = transfer->finished(easy, result, true, std::move(figures));
  // A handle that sent a request once more is not used again.
  if (again) {
    curl_easy_cleanup(easy);
  } else {
    curl_easy_reset(easy);
    try {
      spare.push_back(easy);
    } catch (...) {
      curl_easy_cleanup(easy);
    }
  }
  if (again) begin(transfer, true);
  else end(transfer);
}

// The kept bound follows the peak in flight: a burst's connections stay
// for the next burst of its size, and once a window passes without such a
// burst the bound falls back, libcurl closing the oldest idle connections
// beyond it as calls give theirs back. Never below the host's setting, nor
// above what the process may hold. Set before the round's transfers run,
// so that none of a burst's connections is closed as it gives it back.
void Driver::followPeak(std::chrono::steady_clock::time_point now) {
  const auto window = std::chrono::milliseconds(peakWindowMilliseconds.load(std::memory_order_relaxed));
  if (active >= recentPeak) {
    recentPeak = active;
    peakSeen = now;
  } else if (now - peakSeen >= window) {
    recentPeak = active;
    peakSeen = now;
  }
  const std::size_t floor = leastKept.load(std::memory_order_relaxed);
  const std::size_t kept = std::min(std::max(floor, recentPeak), budget);
  if (kept != keptSet) {
    curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, static_cast<long>(kept));
    keptSet = kept;
  }
}

void Loop::serve() {
  CURLM* own = ensureCurlGlobalInit() ? curl_multi_init() : nullptr;
  const std::size_t budget = velvo_platform::connectionBudget();
  if (own != nullptr) {
    // Transfers past the budget wait in the multi handle for a connection.
    curl_multi_setopt(own, CURLMOPT_MAX_TOTAL_CONNECTIONS, static_cast<long>(budget));
    curl_multi_setopt(own, CURLMOPT_PIPELINING, static_cast<long>(CURLPIPE_MULTIPLEX));
    // As many streams on one connection as the gateway allows.
    curl_multi_setopt(own, CURLMOPT_MAX_CONCURRENT_STREAMS, 1000L);
  }
  {
    std::lock_guard<std::mutex> lock(guard);
    multi = own;
  }
  std::unique_ptr<Driver> driver = std::make_unique<Driver>(own, budget);
  std::size_t& active = driver->active;
  auto lastBusy = std::chrono::steady_clock::now();
  for (;;) {
    std::vector<std::unique_ptr<LoopTransfer>> arrived;
    const auto now = std::chrono::steady_clock::now();
    const auto idle = std::chrono::milliseconds(idleMilliseconds.load(std::memory_order_relaxed));
    {
      std::lock_guard<std::mutex> lock(guard);
      arrived.swap(incoming);
      if (own == nullptr) {
        // No multi handle: every call handed over fails as unstarted, and
        // the thread ends with nothing left.
        if (arrived.empty()) {
          running = false;
          endWhenIdle = false;
          break;
        }
      } else if (arrived.empty() && active == 0 && (endWhenIdle || now - lastBusy >= idle)) {
        multi = nullptr;
        running = false;
        endWhenIdle = false;
        break;
      }
    }
    if (own == nullptr) {
      for (auto& transfer : arrived) {
        transfer->notStarted();
        driver->end(transfer.release());
      }
      continue;
    }
    for (auto& transfer : arrived) driver->begin(transfer.release(), false);
    driver->followPeak(now);
    int still = 0;
    curl_multi_perform(own, &still);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(own, &left)) {
      if (message->msg == CURLMSG_DONE) driver->inspectFinishedTransfer(message->easy_handle, message->data.result);
    }
    if (active > 0 || !arrived.empty()) lastBusy = std::chrono::steady_clock::now();
    int timeout = 1000;
    if (active == 0) {
      const auto due = lastBusy + idle - std::chrono::steady_clock::now();
      timeout = static_cast<int>(std::clamp<long long>(
          std::chrono::duration_cast<std::chrono::milliseconds>(due).count() + 1, 1, 60000));
    }
    curl_multi_poll(own, nullptr, 0, timeout, nullptr);
  }
  // The spare handles go, then the multi handle, closing every kept
  // connection. Nothing here is the loop's: a thread started meanwhile has
  // its own.
  driver.reset();
  if (own != nullptr) curl_multi_cleanup(own);
}

}  // namespace

void GatewayLoop::run(const void* trust, std::unique_ptr<LoopTransfer> transfer) {
  Loop* loop = nullptr;
  {
    Registry& registry = Registry::process();
    std::lock_guard<std::mutex> lock(registry.guard);
    std::unique_ptr<Loop>& slot = registry.loops[trust];
    if (slot == nullptr) slot = std::make_unique<Loop>();
    loop = slot.get();
  }
  std::lock_guard<std::mutex> lock(loop->guard);
  // Calls already waiting for the loop's next round woke it: it takes this
  // one with them, so a burst costs the loop one wake-up, not one per call.
  const bool woken = !loop->incoming.empty();
  loop->incoming.push_back(std::move(transfer));
  inFlight.fetch_add(1, std::memory_order_acq_rel);
  if (!loop->running) {
    try {
      // Detached to the library, which joins it once it has ended.
      velvo_platform::LibraryThread([loop] { loop->serve(); }).detach();
    } catch (...) {
      loop->incoming.pop_back();
      inFlight.fetch_sub(1, std::memory_order_acq_rel);
      throw;
    }
    loop->running = true;
  } else if (loop->multi != nullptr && !woken) {
    curl_multi_wakeup(loop->multi);
  }
}

namespace {

// Wakes every loop's thread, asking it to end once idle when `end`.
void wakeEveryLoop(bool end) {
  Registry& registry = Registry::process();
  std::lock_guard<std::mutex> registryLock(registry.guard);
  for (auto& [trust, loop] : registry.loops) {
    std::lock_guard<std::mutex> lock(loop->guard);
    if (!loop->running) continue;
    if (end) loop->endWhenIdle = true;
    if (loop->multi != nullptr) curl_multi_wakeup(loop->multi);
  }
}

}  // namespace

void GatewayLoop::closeWhenIdle() { wakeEveryLoop(true); }

std::size_t GatewayLoop::transfersInFlight() { return inFlight.load(std::memory_order_acquire); }

bool GatewayLoop::anyThreadRuns() {
  Registry& registry = Registry::process();
  std::lock_guard<std::mutex> registryLock(registry.guard);
  for (auto& [trust, loop] : registry.loops) {
    std::lock_guard<std::mutex> lock(loop->guard);
    if (loop->running) return true;
  }
  return false;
}

void GatewayLoop::setHttp2(bool enabled) { http2Wanted.store(enabled, std::memory_order_relaxed); }

bool GatewayLoop::http2() { return http2Wanted.load(std::memory_order_relaxed) && curlSpeaksHttp2(); }

void GatewayLoop::setFewestKept(std::size_t fewest) { leastKept.store(fewest, std::memory_order_relaxed); }

std::size_t GatewayLoop::fewestKept() { return leastKept.load(std::memory_order_relaxed); }

void GatewayLoop::setPeakWindow(std::chrono::milliseconds window) {
  peakWindowMilliseconds.store(window.count(), std::memory_order_relaxed);
  wakeEveryLoop(false);
}

void GatewayLoop::setIdleLimit(std::chrono::milliseconds idle) {
  idleMilliseconds.store(idle.count(), std::memory_order_relaxed);
  wakeEveryLoop(false);
}

std::chrono::milliseconds GatewayLoop::idleLimit() {
  return std::chrono::milliseconds(idleMilliseconds.load(std::memory_order_relaxed));
}

}  // namespace HttpUtils
