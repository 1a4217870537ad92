#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include <velvomusic/api/InspireItem.h>
#include <velvomusic/api/MusicItem.h>
#include <velvomusic/velvomusic.h>

namespace velvo_capi {

// A list of tags as the C interface hands it out: the records, and the
// array of pointers to them that the host steps through. Neither moves
// once made.
class TagArray {
 public:
  explicit TagArray(const std::vector<TagItem>& tags);
  TagArray(const TagArray&) = delete;
  TagArray& operator=(const TagArray&) = delete;
  const velvo_tag_item* const* data() const { return pointers_.empty() ? nullptr : pointers_.data(); }
  std::size_t size() const { return pointers_.size(); }

 private:
  std::vector<velvo_tag_item> records_;
  std::vector<const velvo_tag_item*> pointers_;
};

// The C view of a list the library hands to a host callable: an array of
// pointers to records whose texts point into the C++ list, so it is valid
// while that list and this object live, which is the length of the call.
// Throws std::bad_alloc.
class MusicItemArray {
 public:
  explicit MusicItemArray(const std::vector<MusicItem>& musics);
  const velvo_music_item* const* data() const { return pointers_.empty() ? nullptr : pointers_.data(); }
  std::size_t size() const { return pointers_.size(); }

 private:
  std::vector<std::unique_ptr<TagArray>> tags_;  // genres, keywords, moods of each item
  std::vector<velvo_music_item> records_;
  std::vector<const velvo_music_item*> pointers_;
};

class InspireItemArray {
 public:
  explicit InspireItemArray(const std::vector<InspireItem>& inspires);
  const velvo_inspire_item* const* data() const { return pointers_.empty() ? nullptr : pointers_.data(); }
  std::size_t size() const { return pointers_.size(); }

 private:
  std::vector<std::unique_ptr<TagArray>> tags_;
  std::vector<velvo_inspire_item> records_;
  std::vector<const velvo_inspire_item*> pointers_;
};

}  // namespace velvo_capi
