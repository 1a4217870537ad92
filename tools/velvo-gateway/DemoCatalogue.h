#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velvo_gateway {

// One tag of a track or a collection: a code, a display name and how many
// catalogue entries carry it.
struct DemoTag {
  std::string code;
  std::string name;
  std::int64_t count = 0;
};

// One track of the demo catalogue, with its generated WAV file.
struct DemoTrack {
  std::int64_t id = 0;
  std::string resId;
  std::string title;
  std::string titleCn;
  std::string artist;
  std::string releaseDate;  // YYYY-MM-DD
  int bpm = 0;
  bool vocal = false;
  std::vector<DemoTag> genres;
  std::vector<DemoTag> moods;
  std::vector<DemoTag> keywords;
  std::string wav;    // the file's bytes
  int seconds = 0;    // its length, whole seconds
  int sampleRate = 0;
};

// One inspiration collection: a titled list of tracks of the catalogue.
struct DemoCollection {
  std::int64_t id = 0;
  std::string title;
  std::string caption;
  std::string createdTime;
  std::string updatedTime;
  std::vector<DemoTag> tags;
  std::vector<std::int64_t> trackIds;
};

// The catalogue the sandbox serves: a dozen tracks and three collections,
// built once (the audio is generated here, a few seconds of tones per
// track) and read-only afterwards, so any thread may read it.
struct DemoCatalogue {
  std::vector<DemoTrack> tracks;
  std::vector<DemoCollection> collections;

  const DemoTrack* track(std::int64_t id) const;
  const DemoCollection* collection(std::int64_t id) const;
};

// Builds the demo catalogue. Tag counts are the number of entries that
// carry the tag.
DemoCatalogue makeDemoCatalogue();

}  // namespace velvo_gateway
