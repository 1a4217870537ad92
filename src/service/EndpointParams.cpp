/*
 * Turns the typed arguments of a request into the flat text map that becomes its body, and holds
 * the endpoint paths that go with those maps. Optional texts pass through setIfNotEmpty, while
 * numbers and the flag are written directly and so are present in the body even at 0 or false. The
 * builders use only their arguments and constants, so requests on different threads can call them
 * at the same time.
 */
#include "service/EndpointParams.h"

namespace velvo_service {

const char kSearchMusicPath[] = "/music/api/resMusic/searchMusic";
const char kSearchInspirePath[] = "/music/api/resMusic/searchInspire";
const char kViewInspirePath[] = "/music/api/resMusic/viewInspire";
const char kDownloadPath[] = "/music/api/resMusic/download";

namespace {

// A later value under the same key replaces an earlier one.
void setIfNotEmpty(EndpointParams& params, const char* key, const std::string& value) {
  if (!value.empty()) params[key] = value;
}

}  // namespace

// The id travels in the path, not in the body: id 42 gives "/music/api/resMusic/viewInspire/42".
std::string viewInspirePath(std::int64_t inspireId) {
  return std::string(kViewInspirePath) + "/" + std::to_string(inspireId);
}

EndpointParams searchMusicParams(const MusicSearchParams& params) {
  EndpointParams body;
  setIfNotEmpty(body, "aggregation_type", params.aggregation_type);
  body["perpage"] = std::to_string(params.perpage);
  body["page"] = std::to_string(params.page);
  setIfNotEmpty(body, "phrase", params.phrase);
  setIfNotEmpty(body, "hasVocal", params.hasVocal);
  setIfNotEmpty(body, "bpm", params.bpm);
  // With duration "60" and durationFilter "30", the body ends up with "30"; with an empty filter,
  // "60" stays. Swapping the two calls would reverse which one wins.
  setIfNotEmpty(body, "duration", params.duration);
  // The duration filter goes under the same key, after `duration`.
  setIfNotEmpty(body, "duration", params.durationFilter);
  setIfNotEmpty(body, "mood", params.mood);
  setIfNotEmpty(body, "sort", params.sort);
  setIfNotEmpty(body, "sortfield", params.sortfield);
  setIfNotEmpty(body, "user_id", params.user_id);
  body["desc"] = params.desc ? "true" : "false";
  return body;
}

EndpointParams searchInspireParams(int page, int perpage, const std::string& phrase,
                                   const std::string& ip) {
  EndpointParams body;
  setIfNotEmpty(body, "phrase", phrase);
  body["page"] = std::to_string(page);
  body["perpage"] = std::to_string(perpage);
  setIfNotEmpty(body, "ip", ip);
  return body;
}

EndpointParams viewInspireParams(int page, int perpage) {
  return {{"page", std::to_string(page)}, {"perpage", std::to_string(perpage)}};
}

EndpointParams downloadParams(const std::string& userPin, std::int64_t resourceId, int pinType,
                              const std::string& ip) {
  EndpointParams body;
  setIfNotEmpty(body, "userPin", userPin);
  body["resourceId"] = std::to_string(resourceId);
  body["pinType"] = std::to_string(pinType);
  setIfNotEmpty(body, "ip", ip);
  return body;
}

}  // namespace velvo_service
