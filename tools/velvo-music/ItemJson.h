#pragma once

#include <json/json.h>

#include <velvomusic/api/InspireItem.h>
#include <velvomusic/api/MusicItem.h>

namespace velvo_cli {

// Every field of a track, under the service's own member names, plus
// "cached".
Json::Value musicJson(const MusicItem& item);

// Every field of an inspiration collection, under the service's names.
Json::Value inspireJson(const InspireItem& item);

}  // namespace velvo_cli
