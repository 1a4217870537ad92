#include "service/EndpointExchange.h"

#include <functional>
#include <new>
#include <system_error>

#include "gateway/ApplyGatewaySignature.h"
#include "gateway/SignGatewayRequest.h"
#include "http/HttpRequest.h"
#include "platform/WorkerPool.h"
#include "service/ModelFactory.h"

namespace velvo_service {
namespace {

// Calls the callback at most once, whatever happens around it.
class Delivery {
 public:
  explicit Delivery(const ModelCallback& callback) : callback(callback) {}

  bool wanted() const { return static_cast<bool>(callback); }
  bool done() const { return delivered; }

  void deliver(const std::shared_ptr<MusicModel>& model) {
    if (delivered || !callback) return;
    delivered = true;
    callback(model);
  }

 private:
  const ModelCallback& callback;
  bool delivered = false;
};

// The model of kind `kind` for what the transport gave.
std::shared_ptr<MusicModel> modelOf(int kind, bool success, int code, const std::string& answer) {
  std::shared_ptr<MusicModel> model = createModel(kind, success, answer);
  // An answer cut off at the response limit was never read; its code
  // tells the host why, where an unreadable answer would say -1.
  if (code == HttpUtils::HttpRequest::kResponseTooLarge) model->code = code;
  return model;
}

void exchange(const nimbo_signer::GatewaySettings& settings, int kind, const std::string& path,
              EndpointParams& params, Delivery& delivery) {
  const std::string url = settings.baseUrl + path;
  auto request = std::make_shared<HttpUtils::HttpRequest>(url, HttpUtils::Post);
  request->params = std::move(params);
  request->caFile = settings.caFile;
  const std::string body = request->buildBody();
  bool signedOk = false;
  const nimbo_signer::GatewaySignature signature =
      nimbo_signer::signGatewayRequest(settings, url, body, signedOk);
  // A request the transport must send again goes with a new date, nonce
  // and signature of the same settings (the gateway refuses a nonce twice).
  request->resign = [&settings, url](HttpUtils::HttpRequest& again) {
    bool fresh = false;
    const nimbo_signer::GatewaySignature renewed =
        nimbo_signer::signGatewayRequest(settings, url, again.body, fresh);
    return fresh && nimbo_signer::applyGatewaySignature(again, renewed);
  };
  if (signedOk && nimbo_signer::applyGatewaySignature(request, signature)) {
    request->perform([kind, &delivery](bool success, int code, const std::string& answer) {
      if (!delivery.wanted()) return;
      delivery.deliver(modelOf(kind, success, code, answer));
    });
  } else {
    delivery.deliver(failureModel(kind));
  }
}

// Runs `job` on a worker: where the host's callable is called, never on the
// loop's thread or the host's. When no worker can start, the job runs here
// if `orHere` (the loop's thread: late rather than never), else the
// std::system_error leaves.
void onWorker(std::function<void()> job, bool orHere) {
  auto shared = std::make_shared<std::function<void()>>(std::move(job));
  try {
    velvo_platform::runOnWorker([shared] { (*shared)(); });
  } catch (const std::system_error&) {
    if (!orHere) throw;
    (*shared)();
  }
}

// Hands `callback` the model a worker makes of the answer, once.
void deliverOnWorker(std::function<std::shared_ptr<MusicModel>()> make, ModelCallback callback, bool orHere) {
  if (!callback) return;
  onWorker([make = std::move(make), callback = std::move(callback)]() mutable {
    try {
      std::shared_ptr<MusicModel> model = make();
      callback(model);
    } catch (...) {
      // The callback's own exception, or no memory for the model: the host
      // heard of it once at most.
    }
    // The host's callable goes here, on the worker.
    callback = nullptr;
  }, orHere);
}

}  // namespace

void startExchange(std::shared_ptr<const nimbo_signer::GatewaySettings> settings, int kind,
                   const std::string& path, EndpointParams params, ModelCallback callback) {
  std::shared_ptr<HttpUtils::HttpRequest> request;
  try {
    const std::string url = settings->baseUrl + path;
    request = std::make_shared<HttpUtils::HttpRequest>(url, HttpUtils::Post);
    request->params = std::move(params);
    request->caFile = settings->caFile;
    const std::string body = request->buildBody();
    bool signedOk = false;
    const nimbo_signer::GatewaySignature signature =
        nimbo_signer::signGatewayRequest(*settings, url, body, signedOk);
    // A request the transport must send again goes with a new date, nonce
    // and signature of the same settings (the gateway refuses a nonce
    // twice); the loop's thread signs it.
    request->resign = [settings, url](HttpUtils::HttpRequest& again) {
      bool fresh = false;
      const nimbo_signer::GatewaySignature renewed =
          nimbo_signer::signGatewayRequest(*settings, url, again.body, fresh);
      return fresh && nimbo_signer::applyGatewaySignature(again, renewed);
    };
    if (!signedOk || !nimbo_signer::applyGatewaySignature(request, signature)) request.reset();
  } catch (const std::bad_alloc&) {
    // No memory to build or sign the call: a call not sent.
    request.reset();
  }
  if (request == nullptr) {
    deliverOnWorker([kind] { return failureModel(kind); }, std::move(callback), false);
    return;
  }
  auto held = std::make_shared<ModelCallback>(std::move(callback));
  HttpUtils::HttpRequest::start(request, [kind, request, held](bool handleCreated, bool success, int code) {
    // On the loop's thread: nothing but the hand-over to a worker.
    if (!handleCreated || !*held) return;
    try {
      deliverOnWorker([kind, request, success, code] { return modelOf(kind, success, code, request->response); },
                      std::move(*held), true);
    } catch (...) {
      // No memory for the hand-over: the answer cannot reach the host.
    }
  });
}

void runExchange(const nimbo_signer::GatewaySettings& settings, int kind, const std::string& path,
                 EndpointParams params, const ModelCallback& callback) {
  Delivery delivery(callback);
  try {
    exchange(settings, kind, path, params, delivery);
  } catch (...) {
    // perform never throws, so what ends here either came from the
    // callback (already delivered) or stopped the call before it was sent
    // (memory ran out building or signing it): that is a call not sent.
    if (!delivery.done()) {
      try {
        delivery.deliver(failureModel(kind));
      } catch (...) {
      }
    }
  }
}

}  // namespace velvo_service
