#pragma once

#include <json/value.h>

#include <vector>

#include <velvomusic/service/TagItem.h>

namespace velvo_service {

// How a tag list reads its counts: the track lists read them as int64, the
// collection list as int widened to int64.
enum class TagCount { Int64, Int };

// The tags of a "genres", "keywords", "moods" or "tags" member, in answer
// order, empty elements skipped; a member that is not a list gives none.
std::vector<TagItem> readTagList(const Json::Value& list, TagCount count);

}  // namespace velvo_service
