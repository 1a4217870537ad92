#pragma once

#include <cstdint>
#include <map>
#include <string>

#include <velvomusic/service/MusicSearchParams.h>

// The request parameters of each endpoint of the music service, as the
// body's members: every value text, empty texts left out where the
// endpoint says so, numbers in decimal, the flag as "true" or "false".
namespace velvo_service {

using EndpointParams = std::map<std::string, std::string>;

extern const char kSearchMusicPath[];
extern const char kSearchInspirePath[];
extern const char kViewInspirePath[];
extern const char kDownloadPath[];

// The view path of one collection: the view path, "/", the decimal id.
std::string viewInspirePath(std::int64_t inspireId);

EndpointParams searchMusicParams(const MusicSearchParams& params);
EndpointParams searchInspireParams(int page, int perpage, const std::string& phrase,
                                   const std::string& ip);
EndpointParams viewInspireParams(int page, int perpage);
EndpointParams downloadParams(const std::string& userPin, std::int64_t resourceId, int pinType,
                              const std::string& ip);

}  // namespace velvo_service
