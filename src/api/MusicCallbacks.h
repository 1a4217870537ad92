#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "InspireItem.h"
#include "MusicItem.h"

// The host's callables. Service answers arrive on a worker thread of the
// request, never on the host's calling thread; ticks arrive on the player's
// timer thread. Lists and texts passed by reference are valid only during
// the call.

// Result codes handed to the callables:
//   the service's own code   the answer was read (0 or the code it carried)
//   -1                       the answer carried no readable code, or the
//                            download's temporary file could not be opened
//   -2                       the gateway's answer grew past 64 MiB and was
//                            cut off unread
//   -10                      the request was never sent (no gateway settings)
// Downloads also report 0 for a completed download, libcurl result codes
// for failed transfers and HTTP statuses other than 200.

// Answer of searchMusic and viewInspire: (success, code, total, tracks).
using MusicListCallback =
    std::function<void(bool success, int code, int total, const std::vector<MusicItem>& musics)>;

// Answer of searchInspire: (success, code, total, collections).
using InspireListCallback =
    std::function<void(bool success, int code, int total, const std::vector<InspireItem>& inspires)>;

// Whole-number download progress, reported only when it changes.
using DownloadProgressCallback = std::function<void(std::int64_t id, int percent)>;

// One outcome per download; path is the cache file when a transfer was tried.
using DownloadCompleteCallback =
    std::function<void(std::int64_t id, bool success, int code, const std::string& path)>;

// Called once a second while the track is current; true ends the calls.
using PlaybackTickCallback = std::function<bool(std::int64_t id)>;
