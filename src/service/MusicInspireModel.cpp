/*
 * Reads an inspiration answer into collections: readEntryList walks the list and calls
 * readCollection for each element that is not empty.
 */
#include "service/MusicInspireModel.h"

#include "service/EntryList.h"
#include "service/JsonRead.h"
#include "service/TagList.h"

using namespace velvo_service;

namespace {

InspireItem readCollection(const Json::Value& entry) {
  InspireItem item;
  // An absent member reads as null and gives empty text; a list or object leaves the field's
  // initial value.
  assign(item.caption, readString(memberOf(entry, "caption")));
  assign(item.createdTime, readString(memberOf(entry, "createdTime")));
  assign(item.id, readInt64(memberOf(entry, "id")));
  assign(item.ossImage, readString(memberOf(entry, "ossImage")));
  assign(item.title, readString(memberOf(entry, "title")));
  assign(item.updatedTime, readString(memberOf(entry, "updatedTime")));
  // With Int, a tag count of 3000000000 does not fit and leaves the count at its initial value.
  item.tags = readTagList(memberOf(entry, "tags"), TagCount::Int);
  return item;
}

}  // namespace

void MusicInspireModel::parseData(Json::Value data) {
  readEntryList(data, "inspires", total, inspires, readCollection);
}
