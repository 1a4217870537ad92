#pragma once

#include <json/value.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "service/AnswerShape.h"
#include "service/JsonRead.h"

namespace velvo_service {

// The heap a text holds beyond its own object.
inline std::size_t textFootprint(const std::string& text) {
  return text.capacity() > 15 ? text.capacity() + 1 : 0;
}

// Reads a list answer's data: "total" into `total` when it is not empty,
// then the entries of `list` (the text of the data's list member) with
// `readEntry`, one at a time, in the answer's order, empty elements
// skipped. Empty data reads nothing. Entries are kept while what they
// hold, by `footprint(item)` bytes each, stays within `budget`; the rest
// are dropped.
template <typename Item, typename ReadEntry, typename Footprint>
void readEntryList(const EntriesText& list, const Json::Value& data, int& total,
                   std::vector<Item>& items, ReadEntry readEntry, Footprint footprint,
                   std::size_t budget) {
  items.clear();
  if (isEmptyValue(data)) return;
  const Json::Value& count = memberOf(data, "total");
  if (!isEmptyValue(count)) assign(total, readInt(count));
  if (!list.present()) return;
  items.reserve(std::min(entryCount(list), budget / sizeof(Item)));
  std::size_t held = 0;
  forEachEntry(list, static_cast<std::size_t>(-1), [&](const Json::Value& entry) {
    if (isEmptyValue(entry)) return true;
    Item item = readEntry(entry);
    held += footprint(item);
    if (held > budget) return false;
    items.push_back(std::move(item));
    return true;
  });
}

}  // namespace velvo_service
