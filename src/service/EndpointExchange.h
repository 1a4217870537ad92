#pragma once

#include <memory>
#include <string>

#include "gateway/GatewaySettings.h"
#include "service/EndpointParams.h"
#include "service/ModelCallback.h"

namespace velvo_service {

// One signed call to an endpoint of the music service, on the calling
// thread: POSTs `params` as JSON to the base URL of `settings` followed by
// `path`, and hands `callback` the model of kind `kind`: the parsed answer,
// or failureModel(kind) when the call could not be signed (nothing is
// sent then). An answer longer than the transport's limit gives an unparsed
// model with code HttpRequest::kResponseTooLarge (-2). An empty callback is never called, but the call is still
// made. When no transfer handle can be created the callback is not called.
// Nothing escapes: memory running out before the call is sent gives
// failureModel(kind); an exception thrown by the callback ends here.
// The same call started from the calling thread, which builds and signs
// it, and hands it to the gateway loop (HttpRequest::start); the answer is
// parsed and `callback` called on a worker of the library, never on the
// calling thread or the loop's. A call that could not be signed (or built,
// for want of memory) is reported on a worker as failureModel(kind),
// nothing sent. The call's report (CallReports), when one is wanted, is
// made once on that worker after `callback`, with the figures the loop
// read of the transfer. Throws std::system_error when the loop's thread
// cannot start; `callback` is then destroyed uncalled.
void startExchange(std::shared_ptr<const nimbo_signer::GatewaySettings> settings, int kind,
                   const std::string& path, EndpointParams params, ModelCallback callback);

void runExchange(const nimbo_signer::GatewaySettings& settings, int kind, const std::string& path,
                 EndpointParams params, const ModelCallback& callback);

}  // namespace velvo_service
