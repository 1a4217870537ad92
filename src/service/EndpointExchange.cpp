#include "service/EndpointExchange.h"

#include <new>

#include "gateway/ApplyGatewaySignature.h"
#include "gateway/SignGatewayRequest.h"
#include "http/HttpRequest.h"
#include "service/CallReports.h"
#include "service/ModelKind.h"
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

const char* operationOf(int kind) {
  switch (kind) {
    case ModelKind::Search: return "searchMusic";
    case ModelKind::Download: return "downloadMusic";
    case ModelKind::Inspire: return "searchInspire";
    case ModelKind::ViewInspire: return "viewInspire";
    default: return "call";
  }
}

void exchange(const nimbo_signer::GatewaySettings& settings, int kind, const std::string& path,
              EndpointParams& params, Delivery& delivery) {
  // A report is made only when someone listens; otherwise none of it is
  // built.
  const bool reporting = callReportWanted();
  CallReport report;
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
  request->resign = [&settings, url, &report, reporting](HttpUtils::HttpRequest& again) {
    bool fresh = false;
    const nimbo_signer::GatewaySignature renewed =
        nimbo_signer::signGatewayRequest(settings, url, again.body, fresh);
    if (reporting && fresh) report.nonce = renewed.nonce;
    return fresh && nimbo_signer::applyGatewaySignature(again, renewed);
  };
  if (reporting) {
    report.operation = operationOf(kind);
    report.nonce = signature.nonce;
  }
  bool failed = true;
  bool answered = false;
  if (signedOk && nimbo_signer::applyGatewaySignature(request, signature)) {
    if (reporting) logCallStart(report.operation, report.nonce, url);
    HttpUtils::HttpRequest& sent = *request;
    request->perform([kind, &delivery, &report, &failed, &answered, &sent, reporting](
                         bool success, int code, const std::string& answer) {
      answered = true;
      if (!delivery.wanted() && !reporting) return;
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
      failed = !model->success;
      if (reporting) {
        report.code = model->code;
        report.requestId = model->answerRequestId;
        fillTransfer(report, sent.figures);
        report.attempts = sent.attempts;
      }
      delivery.deliver(model);
    });
    if (reporting && !answered) {
      // No transfer handle: the host's callable is not called.
      fillTransfer(report, request->figures);
      report.attempts = request->attempts;
      report.code = velvomusic::codes::kUnreadableAnswer;
    }
  } else {
    if (reporting) report.code = velvomusic::codes::kNotSent;
    delivery.deliver(failureModel(kind));
  }
  if (reporting) finishCall(report, failed);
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
