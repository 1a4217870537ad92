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
// the call. A list callable and onComplete are called at most once per
// request, onProgress before onComplete.
//
// Codes that reach the host:
//   the service's own answer code (an error answer's code included);
//   -1   an answer without a readable code (not JSON, no "code"), a failed
//        connection, or a download whose temporary file cannot be opened;
//   -2   an answer of the service that grew past 64 MiB: the transfer was
//        stopped there and nothing of it was read;
//   -10  a request that was never sent (no key pair to sign it with);
//   -11  a download whose format may not name a file (anything but ASCII
//        letters and digits): nothing sent, no file touched;
//   downloads: 0 with success for a completed download; the libcurl result
//   code of a failed transfer; the HTTP status of an answer other than 200;
//   0 without success when the fetched file could not be moved into place.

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
