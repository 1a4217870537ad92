/*
 * Takes a snapshot of the gateway settings, tests the scheme of their base URL and queues the
 * reading of the trust roots on a worker.
 */
#include "api/GatewayRootsAhead.h"

#include <memory>
#include <string>

#include "base/AsciiCase.h"
#include "gateway/GatewaySettings.h"
#include "http/RootsAhead.h"
#include "platform/WorkerPool.h"

namespace velvo_api {

void readGatewayRootsAhead() {
  try {
    const std::shared_ptr<const nimbo_signer::GatewaySettings> settings = nimbo_signer::gatewaySettings();
    if (settings == nullptr) return;
    if (velvo::base::asciiLower(settings->baseUrl).rfind("https://", 0) != 0) return;
    // The path is copied into the task, which may run after `settings` is gone.
    velvo_platform::runOnWorker([caFile = settings->caFile] { HttpUtils::readRootsAhead(caFile); });
  } catch (...) {
    // No worker: the first connection reads the roots itself.
  }
}

}  // namespace velvo_api
