#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "TagItem.h"

// One track of a catalogue search or of an inspiration collection.
struct MusicItem {
  std::int64_t id = 0;
  std::string resId;
  int duration = 0;
  std::string displayTitle;
  std::string displayTitleCn;
  std::string assetFormat;
  std::string displayArtistFullname;
  std::string originalResourceReleaseDate;
  std::string ossPreview;
  std::string ossMp3;
  std::string ossWaveJpg;
  int bpm = 0;
  int size = 0;
  int hz = 0;
  int musicType = 0;
  std::vector<TagItem> genres;
  std::vector<TagItem> keywords;
  std::vector<TagItem> moods;
  bool cached = false;  // the track's cache file existed when the answer was read
};
