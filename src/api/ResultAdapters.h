#pragma once

#include <velvomusic/api/MusicCallbacks.h>

#include "service/ModelCallback.h"

namespace velvo_api {

// The ModelCallback that hands a track-list model (a search or a
// collection's tracks) to the host as (success, code, total, tracks). The
// placeholder of a request that was not sent (code -10) arrives as
// (its flag, -10, 0, no tracks); any other model with its own values, so
// an error answer comes with its code, 0 and no tracks. An empty host
// callable makes an adapter that reads nothing. Runs on the request's
// thread; the list is valid during the host's call only.
ModelCallback musicListAdapter(MusicListCallback callback);

// The same for an inspiration-search model: (success, code, total,
// collections).
ModelCallback inspireListAdapter(InspireListCallback callback);

}  // namespace velvo_api
