#pragma once

#include <json/json.h>

#include <string>

#include "DemoCatalogue.h"

namespace velvo_gateway {

// A track as the service lists it, with the members the service client
// reads; `mediaBase` (scheme, host and port of the sandbox) prefixes its
// preview address.
Json::Value trackJson(const DemoTrack& track, const std::string& mediaBase);

// A collection as the service lists it.
Json::Value collectionJson(const DemoCollection& collection);

// The address of a track's file on the sandbox's file route.
std::string mediaUrl(const DemoTrack& track, const std::string& mediaBase);

}  // namespace velvo_gateway
