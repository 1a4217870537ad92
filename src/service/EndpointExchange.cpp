#include "service/EndpointExchange.h"

#include <new>

#include "gateway/ApplyGatewaySignature.h"
#include "gateway/SignGatewayRequest.h"
#include "http/HttpRequest.h"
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
      std::shared_ptr<MusicModel> model;
      try {
        model = createModel(kind, success, answer);
      } catch (const std::bad_alloc&) {
        // What the parse held is gone by now: the host still hears of the
        // call once, with nothing read.
        model = failureModel(kind);
        model->success = false;
        model->code = velvomusic::codes::kOutOfMemory;
      }
      // An answer cut off at the response limit was never read; its code
      // tells the host why, where an unreadable answer would say -1.
      if (code == HttpUtils::HttpRequest::kResponseTooLarge) model->code = code;
      delivery.deliver(model);
    });
  } else {
    delivery.deliver(failureModel(kind));
  }
}

}  // namespace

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
