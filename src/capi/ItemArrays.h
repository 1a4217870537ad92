#pragma once

#include <cstddef>
#include <vector>

#include <velvomusic/api/InspireItem.h>
#include <velvomusic/api/MusicItem.h>
#include <velvomusic/velvomusic.h>

namespace velvo_capi {

// The C view of a list the library hands to a host callable: records whose
// texts point into the C++ list, so it is valid while that list and this
// object live, which is the length of the call. Throws std::bad_alloc.
class MusicItemArray {
 public:
  explicit MusicItemArray(const std::vector<MusicItem>& musics);
  const velvo_music_item* data() const { return items_.empty() ? nullptr : items_.data(); }
  std::size_t size() const { return items_.size(); }

 private:
  std::vector<std::vector<velvo_tag_item>> tags_;  // genres, keywords, moods of each item
  std::vector<velvo_music_item> items_;
};

class InspireItemArray {
 public:
  explicit InspireItemArray(const std::vector<InspireItem>& inspires);
  const velvo_inspire_item* data() const { return items_.empty() ? nullptr : items_.data(); }
  std::size_t size() const { return items_.size(); }

 private:
  std::vector<std::vector<velvo_tag_item>> tags_;
  std::vector<velvo_inspire_item> items_;
};

}  // namespace velvo_capi
