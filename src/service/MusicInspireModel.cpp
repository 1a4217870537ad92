#include "service/MusicInspireModel.h"

#include "service/JsonRead.h"
#include "service/TagList.h"

using namespace velvo_service;

namespace {

InspireItem readCollection(const Json::Value& entry) {
  InspireItem item;
  assign(item.caption, readString(memberOf(entry, "caption")));
  assign(item.createdTime, readString(memberOf(entry, "createdTime")));
  assign(item.id, readInt64(memberOf(entry, "id")));
  assign(item.ossImage, readString(memberOf(entry, "ossImage")));
  assign(item.title, readString(memberOf(entry, "title")));
  assign(item.updatedTime, readString(memberOf(entry, "updatedTime")));
  item.tags = readTagList(memberOf(entry, "tags"), TagCount::Int);
  return item;
}

}  // namespace

void MusicInspireModel::parseData(Json::Value data) {
  inspires.clear();
  if (isEmptyValue(data)) return;
  const Json::Value& count = memberOf(data, "total");
  if (!isEmptyValue(count)) assign(total, readInt(count));
  const Json::Value& list = memberOf(data, "inspires");
  for (Json::ArrayIndex i = 0; i < listSize(list); ++i) {
    const Json::Value& entry = list[i];
    if (isEmptyValue(entry)) continue;
    inspires.push_back(readCollection(entry));
  }
}
