#pragma once

#include <string>

// The catalogue search request. Each field is sent under its own name; text
// fields only when not empty, numbers and the flag always. A record with
// only a phrase set asks for the first page of 20 tracks: the service
// refuses page 0 and perpage 0.
struct MusicSearchParams {
  std::string aggregation_type;
  int perpage = 20;
  int page = 1;  // 1-based
  std::string phrase;
  std::string hasVocal;
  std::string bpm;
  std::string duration;
  // A duration filter. When not empty it is sent under the key "duration"
  // after `duration`, so it replaces that value when both are set.
  std::string durationFilter;
  std::string mood;
  std::string sort;
  std::string sortfield;
  std::string user_id;
  bool desc = false;
};
