/*
 * Reads the tag lists nested in tracks and collections, describes them to the parser and measures
 * what they hold. The shape caps how many tags are built, so readTagList can walk the list it is
 * given without a limit of its own.
 */
#include "service/TagList.h"

#include "service/EntryList.h"
#include "service/JsonRead.h"

namespace velvo_service {

std::vector<TagItem> readTagList(const Json::Value& list, TagCount count) {
  std::vector<TagItem> tags;
  tags.reserve(listSize(list));
  for (Json::ArrayIndex j = 0; j < listSize(list); ++j) {
    const Json::Value& element = list[j];
    if (isEmptyValue(element)) continue;
    TagItem tag;
    assign(tag.code, readString(memberOf(element, "code")));
    const Json::Value& tagCount = memberOf(element, "count");
    // A count of 3000000000 is kept as Int64, but is beyond int, so under Int the tag keeps its
    // initial count.
    if (count == TagCount::Int64) {
      assign(tag.count, readInt64(tagCount));
    } else {
      assign(tag.count, readInt(tagCount));
    }
    assign(tag.name, readString(memberOf(element, "name")));
    tags.push_back(std::move(tag));
  }
  return tags;
}

const AnswerShape& tagListShape() {
  static const AnswerShape& tag = keptShape(leafObject({"code", "count", "name"}));
  static const AnswerShape& list = keptShape([] {
    AnswerShape shape;
    shape.kind = AnswerShape::Kind::List;
    shape.element = &tag;
    shape.mostElements = kMostTags;
    return shape;
  }());
  return list;
}

std::size_t tagsFootprint(const std::vector<TagItem>& tags) {
  // Uses capacity, not size: readTagList reserves room for skipped empty elements too, and that
  // memory stays held.
  std::size_t bytes = tags.capacity() * sizeof(TagItem);
  for (const TagItem& tag : tags) bytes += textFootprint(tag.code) + textFootprint(tag.name);
  return bytes;
}

}  // namespace velvo_service
