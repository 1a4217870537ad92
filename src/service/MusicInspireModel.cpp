/*
 * Turns the data of an inspiration search into InspireItem values. dataShape tells the parser
 * which members to build and leaves the list as text; parseData then has readEntryList convert
 * that text entry by entry with readCollection, charging what collectionFootprint reports against
 * the budget.
 */
#include "service/MusicInspireModel.h"

#include "service/EntryList.h"
#include "service/JsonRead.h"
#include "service/TagList.h"

using namespace velvo_service;

namespace {

InspireItem readCollection(const Json::Value& entry) {
  InspireItem item;
  assign(item.caption, readString(memberOf(entry, "caption")));
  assign(item.createdTime, readString(memberOf(entry, "createdTime")));
  // Fields convert independently: an id given as text yields nothing, so assign leaves the item's
  // initial id and the fields after it are still read.
  assign(item.id, readInt64(memberOf(entry, "id")));
  assign(item.ossImage, readString(memberOf(entry, "ossImage")));
  assign(item.title, readString(memberOf(entry, "title")));
  assign(item.updatedTime, readString(memberOf(entry, "updatedTime")));
  item.tags = readTagList(memberOf(entry, "tags"), TagCount::Int);
  return item;
}

std::size_t collectionFootprint(const InspireItem& item) {
  return sizeof(InspireItem) + textFootprint(item.caption) + textFootprint(item.createdTime) +
         textFootprint(item.ossImage) + textFootprint(item.title) + textFootprint(item.updatedTime) +
         tagsFootprint(item.tags);
}

}  // namespace

void MusicInspireModel::parseData(Json::Value data) {
  readEntryList(entries, data, total, inspires, readCollection, collectionFootprint, keepBudget());
}

const AnswerShape* MusicInspireModel::dataShape() const {
  // Must be set up before the data shape below, which stores its address.
  static const AnswerShape& collection = keptShape([] {
    AnswerShape shape =
        leafObject({"caption", "createdTime", "id", "ossImage", "title", "updatedTime"});
    shape.members["tags"] = &tagListShape();
    return shape;
  }());
  static const AnswerShape& data = keptShape([] {
    AnswerShape shape = leafObject({"total"});
    static AnswerShape& list = *new AnswerShape();  // never destroyed, as keptShape
    // Entries keeps the list out of the Json value, so a long answer is not built whole before the
    // budget applies.
    list.kind = AnswerShape::Kind::Entries;
    list.element = &collection;
    shape.members["inspires"] = &list;
    return shape;
  }());
  return &data;
}
