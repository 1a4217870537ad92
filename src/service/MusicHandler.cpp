/*
 * Turns an operation's arguments into a path, parameters and a callback, bound to the settings in
 * effect at the call. Search, inspiration search and download pass these to startExchange and
 * return. The two view-inspire operations pack them in a RequestRecord instead, which run passes
 * to runExchange on whichever thread executes it.
 */
#include "service/MusicHandler.h"

#include <utility>

#include "service/EndpointExchange.h"
#include "service/EndpointParams.h"
#include "service/ModelKind.h"

using namespace velvo_service;

namespace {

// Everything one request needs, owned by its thread.
struct RequestRecord {
  std::shared_ptr<const nimbo_signer::GatewaySettings> settings;
  int kind;
  std::string path;
  EndpointParams params;
  ModelCallback callback;
};

void run(RequestRecord& record) {
  // Moves the parameters out, so a record serves one run.
  runExchange(*record.settings, record.kind, record.path, std::move(record.params),
              record.callback);
}

}  // namespace

MusicHandler::MusicHandler() = default;

MusicHandler::MusicHandler(nimbo_signer::GatewaySettings settings)
    : settings(std::make_shared<const nimbo_signer::GatewaySettings>(std::move(settings))) {}

MusicHandler::~MusicHandler() = default;

std::shared_ptr<const nimbo_signer::GatewaySettings> MusicHandler::requestSettings() const {
  // A handler built without settings looks them up afresh at every request; one built with its own
  // does not consult the process-wide ones.
  return settings ? settings : nimbo_signer::gatewaySettings();
}

void MusicHandler::searchMusic(const MusicSearchParams& params, ModelCallback callback) {
  startExchange(requestSettings(), ModelKind::Search, kSearchMusicPath, searchMusicParams(params),
                std::move(callback));
}

void MusicHandler::searchInspire(int page, int perpage, const std::string& phrase,
                                 const std::string& ip, ModelCallback callback) {
  startExchange(requestSettings(), ModelKind::Inspire, kSearchInspirePath,
                searchInspireParams(page, perpage, phrase, ip), std::move(callback));
}

void MusicHandler::viewInspire(std::int64_t inspireId, int page, int perpage,
                               ModelCallback callback) {
  RequestRecord record{requestSettings(), ModelKind::ViewInspire, viewInspirePath(inspireId),
                       viewInspireParams(page, perpage), std::move(callback)};
  // Nothing thrown by the exchange or the callback reaches the caller. The record is built before
  // the try, so a failure there, such as running out of memory, still does.
  try {
    run(record);
  } catch (...) {
  }
}

std::function<void()> MusicHandler::viewInspireCall(std::int64_t inspireId, int page, int perpage,
                                                    ModelCallback callback) {
  // Copies of the returned function share this record, and the pointer lets a lambda that is const
  // give run a record it may change.
  auto record = std::make_shared<RequestRecord>(
      RequestRecord{requestSettings(), ModelKind::ViewInspire, viewInspirePath(inspireId),
                    viewInspireParams(page, perpage), std::move(callback)});
  return [record] {
    try {
      run(*record);
    } catch (...) {
    }
  };
}

void MusicHandler::downloadMusic(const std::string& userPin, std::int64_t resourceId, int pinType,
                                 const std::string& ip, ModelCallback callback) {
  startExchange(requestSettings(), ModelKind::Download, kDownloadPath,
                downloadParams(userPin, resourceId, pinType, ip), std::move(callback));
}
