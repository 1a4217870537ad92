#pragma once

#include <json/value.h>

#include <vector>

#include "service/AnswerShape.h"

#include <velvomusic/service/TagItem.h>

namespace velvo_service {

// How a tag list reads its counts: the track lists read them as int64, the
// collection list as int widened to int64.
enum class TagCount { Int64, Int };

// The tags of a "genres", "keywords", "moods" or "tags" member, in answer
// order, empty elements skipped; a member that is not a list gives none.
std::vector<TagItem> readTagList(const Json::Value& list, TagCount count);

// The shape of a tag list as readTagList reads it: up to kMostTags tags of
// code, count and name; the rest of a longer list is skipped.
constexpr std::size_t kMostTags = 1000;
const AnswerShape& tagListShape();

// The heap a tag list holds.
std::size_t tagsFootprint(const std::vector<TagItem>& tags);

}  // namespace velvo_service
