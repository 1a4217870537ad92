#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <velvomusic/service/MusicSearchParams.h>

#include "gateway/GatewaySettings.h"
#include "service/ModelCallback.h"

// The client of the remote music service: one operation per endpoint, each
// a signed JSON POST whose answer reaches the ModelCallback as a model (a
// MusicSearchModel, MusicInspireModel, MusicViewInspireModel or
// MusicDownloadModel), or as failureModel (code -10) when the call could
// not be signed and nothing was sent.
//
// Each request takes the gateway settings in effect when it is called and
// keeps them to its end, for its address and its signature alike: settings
// renewed meanwhile reach only the requests called afterwards.
//
// Threads: searchMusic, searchInspire and downloadMusic build and sign
// their call on the calling thread, hand it to the gateway loop and return
// at once; the answer is parsed and the callback called on a worker of the
// library (an idle one, or a new one: never a queue behind a busy one), at
// most once, never on the calling thread. They throw std::system_error
// only when the loop's thread, or a worker for an unsigned call's report,
// cannot start (the callback is then dropped uncalled). viewInspire runs on
// the calling thread, which waits for the loop; viewInspireCall makes the
// same call, with the settings of this moment, to run on another, and its
// callback runs on that thread. A
// request touches nothing of the handler, so the handler may be destroyed
// while its requests run; requests run at the same time and answer in any
// order.
class MusicHandler {
 public:
  // Requests use the process-wide gateway settings in effect when each is called.
  MusicHandler();
  // Requests use `settings` instead (a local gateway, say).
  explicit MusicHandler(nimbo_signer::GatewaySettings settings);
  MusicHandler(const MusicHandler&) = delete;
  MusicHandler& operator=(const MusicHandler&) = delete;
  virtual ~MusicHandler();

  void searchMusic(const MusicSearchParams& params, ModelCallback callback);
  void searchInspire(int page, int perpage, const std::string& phrase, const std::string& ip,
                     ModelCallback callback);
  void viewInspire(std::int64_t inspireId, int page, int perpage, ModelCallback callback);
  // viewInspire as a call to make later, on any thread: it holds the
  // gateway settings in effect now, so however late it runs it signs and
  // sends with the settings of the moment it was asked for. It touches
  // nothing of the handler. Throws only std::bad_alloc.
  std::function<void()> viewInspireCall(std::int64_t inspireId, int page, int perpage,
                                        ModelCallback callback);
  void downloadMusic(const std::string& userPin, std::int64_t resourceId, int pinType,
                     const std::string& ip, ModelCallback callback);

 private:
  // The settings a request called now uses.
  std::shared_ptr<const nimbo_signer::GatewaySettings> requestSettings() const;

  // Null: the process-wide settings. Shared with every request in flight.
  std::shared_ptr<const nimbo_signer::GatewaySettings> settings;
};
