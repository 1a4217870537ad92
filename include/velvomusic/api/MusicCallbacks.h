#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "InspireItem.h"
#include "MusicItem.h"
#include "ResultCodes.h"

// The host's callables. Service answers arrive on a worker thread of the
// request, never on the host's calling thread; ticks arrive on the player's
// timer thread. Lists and texts passed by reference are valid only during
// the call. A list callable and onComplete are called at most once per
// request, onProgress before onComplete.
//
// The code of a list callable or of onComplete is the service's own answer
// code, one of the library's own (ResultCodes.h), or for a download a
// libcurl result code or the HTTP status of the download address.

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
