#pragma once

#include <json/value.h>

#include <vector>

#include "service/JsonRead.h"

namespace velvo_service {

// Reads a list answer's data: "total" into `total` when it is not empty,
// then each element of the list member `member` with `readEntry`, in the
// answer's order, empty elements skipped. Empty data reads nothing.
template <typename Item, typename ReadEntry>
void readEntryList(const Json::Value& data, const char* member, int& total,
                   std::vector<Item>& items, ReadEntry readEntry) {
  items.clear();
  if (isEmptyValue(data)) return;
  const Json::Value& count = memberOf(data, "total");
  if (!isEmptyValue(count)) assign(total, readInt(count));
  const Json::Value& list = memberOf(data, member);
  items.reserve(listSize(list));
  for (Json::ArrayIndex i = 0; i < listSize(list); ++i) {
    const Json::Value& entry = list[i];
    if (isEmptyValue(entry)) continue;
    items.push_back(readEntry(entry));
  }
}

}  // namespace velvo_service
