#include "service/EndpointExchange.h"

#include <functional>
#include <new>
#include <system_error>

#include "gateway/ApplyGatewaySignature.h"
#include "gateway/SignGatewayRequest.h"
#include "http/HttpRequest.h"
#include "platform/WorkerPool.h"
#include "service/CallReports.h"
#include "service/ModelFactory.h"
#include "service/ModelKind.h"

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

// The model of kind `kind` for what the transport gave. May throw
// std::bad_alloc only when not even the model of a failure can be made.
std::shared_ptr<MusicModel> modelOf(int kind, bool success, int code, const std::string& answer) {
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
  return model;
}

// What the transport measured of `request`, into `report`.
void fillFromRequest(CallReport& report, const HttpUtils::HttpRequest& request) {
  fillTransfer(report, request.figures);
  report.attempts = request.attempts;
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
  // and signature of the same settings (the gateway refuses a nonce
  // twice). It is signed on the loop's thread while this one waits.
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
      const std::shared_ptr<MusicModel> model = modelOf(kind, success, code, answer);
      failed = !model->success;
      if (reporting) {
        report.code = model->code;
        report.requestId = model->answerRequestId;
        fillFromRequest(report, sent);
      }
      delivery.deliver(model);
    });
    if (reporting && !answered) {
      // No transfer handle: the host's callable is not called.
      fillFromRequest(report, *request);
      report.code = velvomusic::codes::kUnreadableAnswer;
    }
  } else {
    if (reporting) report.code = velvomusic::codes::kNotSent;
    delivery.deliver(failureModel(kind));
  }
  if (reporting) finishCall(report, failed);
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

// On a worker: hands `callback` the model `make` gives, once, then the
// call's report (when `report` is set) to the host's report callable, with
// the model's code and request id and what `request` measured (when set).
// `make` empty: the callable is not called (no transfer could be made) and
// the report says the answer could not be read.
void deliverOnWorker(std::function<std::shared_ptr<MusicModel>()> make, ModelCallback callback,
                     std::shared_ptr<CallReport> report, std::shared_ptr<const HttpUtils::HttpRequest> request,
                     bool orHere) {
  if (!callback && report == nullptr) return;
  onWorker([make = std::move(make), callback = std::move(callback), report = std::move(report),
            request = std::move(request)]() mutable {
    bool failed = true;
    try {
      if (report != nullptr && request != nullptr) fillFromRequest(*report, *request);
      if (make) {
        const std::shared_ptr<MusicModel> model = make();
        failed = !model->success;
        if (report != nullptr) {
          report->code = model->code;
          report->requestId = model->answerRequestId;
        }
        if (callback) callback(model);
      } else if (report != nullptr) {
        report->code = velvomusic::codes::kUnreadableAnswer;
      }
    } catch (...) {
      // The callback's own exception, or no memory for the model: the host
      // heard of it once at most.
    }
    // The report comes after the host's callable, on the same thread.
    if (report != nullptr) finishCall(*report, failed);
    // The host's callable goes here, on the worker.
    callback = nullptr;
  }, orHere);
}

}  // namespace

void startExchange(std::shared_ptr<const nimbo_signer::GatewaySettings> settings, int kind,
                   const std::string& path, EndpointParams params, ModelCallback callback) {
  // A report is made only when someone listens; otherwise none of it is
  // built. The loop's thread writes its nonce when it signs the request
  // anew; the worker reads it after the hand-over.
  std::shared_ptr<CallReport> report;
  std::shared_ptr<HttpUtils::HttpRequest> request;
  std::string url;
  try {
    if (callReportWanted()) {
      report = std::make_shared<CallReport>();
      report->operation = operationOf(kind);
    }
    url = settings->baseUrl + path;
    request = std::make_shared<HttpUtils::HttpRequest>(url, HttpUtils::Post);
    request->params = std::move(params);
    request->caFile = settings->caFile;
    const std::string body = request->buildBody();
    bool signedOk = false;
    const nimbo_signer::GatewaySignature signature =
        nimbo_signer::signGatewayRequest(*settings, url, body, signedOk);
    if (report != nullptr) report->nonce = signature.nonce;
    // A request the transport must send again goes with a new date, nonce
    // and signature of the same settings (the gateway refuses a nonce
    // twice); the loop's thread signs it.
    request->resign = [settings, url, report](HttpUtils::HttpRequest& again) {
      bool fresh = false;
      const nimbo_signer::GatewaySignature renewed =
          nimbo_signer::signGatewayRequest(*settings, url, again.body, fresh);
      if (report != nullptr && fresh) report->nonce = renewed.nonce;
      return fresh && nimbo_signer::applyGatewaySignature(again, renewed);
    };
    if (!signedOk || !nimbo_signer::applyGatewaySignature(request, signature)) request.reset();
  } catch (const std::bad_alloc&) {
    // No memory to build or sign the call: a call not sent.
    request.reset();
  }
  if (request == nullptr) {
    if (report != nullptr) report->code = velvomusic::codes::kNotSent;
    deliverOnWorker([kind] { return failureModel(kind); }, std::move(callback), std::move(report), nullptr,
                    false);
    return;
  }
  if (report != nullptr) logCallStart(report->operation, report->nonce, url);
  auto held = std::make_shared<ModelCallback>(std::move(callback));
  HttpUtils::HttpRequest::start(request, [kind, request, held, report](bool handleCreated, bool success,
                                                                       int code) {
    // On the loop's thread: nothing but the hand-over to a worker.
    if (!*held && report == nullptr) return;
    try {
      std::function<std::shared_ptr<MusicModel>()> make;
      if (handleCreated) {
        make = [kind, request, success, code] { return modelOf(kind, success, code, request->response); };
      }
      deliverOnWorker(std::move(make), std::move(*held), report, request, true);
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
