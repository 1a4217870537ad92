#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "TagItem.h"

// One inspiration collection: a titled list of tracks.
struct InspireItem {
  std::int64_t id = 0;
  std::string title;
  std::string caption;
  std::string ossImage;
  std::string createdTime;
  std::string updatedTime;
  std::vector<TagItem> tags;
};
